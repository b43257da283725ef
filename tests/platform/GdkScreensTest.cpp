/*
 * Checks the screens that GdkScreens reports from a real GDK display on a private Xvfb server.
 * Each test starts the server, sets up root window properties if it needs them, and only then
 * starts GTK and builds GdkScreens with a device tree fixture. X measures the work area from the
 * top left, while the expected frames count y from the bottom, so most numbers below are flipped
 * by the screen's height.
 */
#include "platform/linux/GdkScreens.h"

#include "tests/platform/DesktopTestSupport.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

using namespace testing_support;
using platform::Rect;
using platform::Screen;
using platform::linux_impl::GdkScreens;

namespace {

std::string fixture(const char* name) {
    return std::string(NOCTAVEL_FIXTURES_DIR) + "/devicetree/" + name;
}

class GdkScreensTest : public ::testing::Test {
protected:
    // Xvfb with one screen of the given size; GDK with the given scale.
    void startDisplay(const std::string& size, int scale = 1) {
        std::string missing;
        const std::string problem =
            desktop.start(false, missing, {{"GDK_SCALE", std::to_string(scale)}}, size);
        if (!missing.empty())
            GTEST_SKIP() << missing;
        ASSERT_EQ(problem, "");
    }

    void initGtk() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }

    // Plays a window manager that announces a work area: the root window names a check window
    // and lists _NET_WORKAREA as supported, as EWMH window managers do.
    void announceWindowManager() {
        XClient& x = desktop.client();
        // A client makes its own window ids, so check can be used in the requests that follow.
        const xcb_window_t check = xcb_generate_id(x.connection());
        xcb_create_window(x.connection(), XCB_COPY_FROM_PARENT, check, x.root(), 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const xcb_atom_t checkAtom = x.atom("_NET_SUPPORTING_WM_CHECK");
        // EWMH wants the property on both windows, each naming the check window; this lets a
        // client tell a live window manager from a property left behind by one that is gone.
        for (xcb_window_t window : {x.root(), check})
            xcb_change_property(x.connection(), XCB_PROP_MODE_REPLACE, window, checkAtom,
                                XCB_ATOM_WINDOW, 32, 1, &check);
        const xcb_atom_t supported[] = {x.atom("_NET_WORKAREA"), x.atom("_NET_CURRENT_DESKTOP")};
        xcb_change_property(x.connection(), XCB_PROP_MODE_REPLACE, x.root(),
                            x.atom("_NET_SUPPORTED"), XCB_ATOM_ATOM, 32, 2, supported);
        const uint32_t firstDesktop = 0;
        xcb_change_property(x.connection(), XCB_PROP_MODE_REPLACE, x.root(),
                            x.atom("_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1,
                            &firstDesktop);
        x.sync();
    }

    void setWorkArea(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
        XClient& client = desktop.client();
        // In X's order and pixels, with y counted down from the top; four values describe the area
        // of a single desktop.
        const uint32_t area[] = {x, y, width, height};
        xcb_change_property(client.connection(), XCB_PROP_MODE_REPLACE, client.root(),
                            client.atom("_NET_WORKAREA"), XCB_ATOM_CARDINAL, 32, 4, area);
        client.sync();
    }

    PrivateDesktop desktop;
};

TEST_F(GdkScreensTest, OneDisplayWithoutNotchInEveryCoordinateSystem) {
    startDisplay("1512x982x24");
    initGtk();
    GdkScreens screens(gdk_display_get_default(), fixture("mac-mini-no-notch"));
    Screen expected;
    expected.name = "screen"; // Xvfb's one output
    expected.frame = Rect{0, 0, 1512, 982};
    expected.visibleFrame = Rect{0, 0, 1512, 982};
    expected.maximumFramesPerSecond = 60; // Xvfb reports no refresh rate
    expected.displayBounds = Rect{0, 0, 1512, 982};
    EXPECT_EQ(screens.screens(), std::vector<Screen>{expected});
    EXPECT_EQ(screens.mainScreen(), expected);
}

TEST_F(GdkScreensTest, TheWorkAreaIsTheVisibleFrameAndItsChangesAreAnnounced) {
    startDisplay("1512x982x24");
    // Announced before GTK starts, so that GDK finds the work area supported when it first looks.
    announceWindowManager();
    setWorkArea(0, 25, 1512, 957); // a 25-point bar at the top
    initGtk();
    GdkScreens screens(gdk_display_get_default(), fixture("mac-mini-no-notch"));
    auto main = screens.mainScreen();
    ASSERT_TRUE(main);
    EXPECT_EQ(main->frame, (Rect{0, 0, 1512, 982}));
    // The bar takes the top 25 rows, so the area reaches the bottom edge: 982 - 25 - 957 = 0.
    EXPECT_EQ(main->visibleFrame, (Rect{0, 0, 1512, 957}));

    int changes = 0;
    auto subscription = screens.observeChanges([&] { ++changes; });
    // A bar at the bottom as well, announced in two steps: one notice.
    setWorkArea(0, 25, 1512, 930);
    setWorkArea(0, 25, 1512, 917);
    ASSERT_TRUE(pumpUntil([&] { return changes > 0; }));
    // Waits on after the first notice, so that a second one for the same pair of changes would be
    // counted.
    pumpFor(0.3);
    EXPECT_EQ(changes, 1);
    // The bottom bar lifts the area: 982 - 25 - 917 = 40.
    EXPECT_EQ(screens.mainScreen()->visibleFrame, (Rect{0, 40, 1512, 917}));

    subscription.reset();
    // Changes the work area again, so a subscription that was still alive would raise the count to
    // 2.
    setWorkArea(0, 0, 1512, 982);
    pumpFor(0.3);
    EXPECT_EQ(changes, 1);
}

TEST_F(GdkScreensTest, TheLaptopPanelShowingItsNotchRowsHasTheNotch) {
    // A 14" panel at twice the pixels per point.
    startDisplay("3024x1964x24", 2);
    initGtk();
    GdkScreens screens(gdk_display_get_default(), fixture("macbook-pro-14-notch-shown"));
    auto main = screens.mainScreen();
    ASSERT_TRUE(main);
    // The scale of 2 halves the pixels: 3024 x 1964 becomes 1512 x 982 points.
    EXPECT_EQ(main->frame, (Rect{0, 0, 1512, 982}));
    // The areas beside the notch are 37 points high and touch the top edge, so y is 982 - 37 =
    // 945. The right one starts at 1512 - 660 = 852, which leaves 192 points between them for the
    // notch.
    EXPECT_EQ(main->auxiliaryTopLeftArea, (Rect{0, 945, 660, 37}));
    EXPECT_EQ(main->auxiliaryTopRightArea, (Rect{852, 945, 660, 37}));
    EXPECT_EQ(main->safeAreaTopInset, 37);
}

} // namespace

#include "platform/linux/GtkPanelWindow.h"

#include "platform/linux/PanelSurfacePointer.h"
#include "tests/platform/DesktopTestSupport.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

using namespace testing_support;
using platform::Color;
using platform::Path;
using platform::Point;
using platform::Rect;
using platform::linux_impl::GtkPanelWindow;
using platform::linux_impl::PanelSurfacePointer;

namespace {

constexpr uint32_t white = 0xffffff;
constexpr uint32_t black = 0x000000;

// A 400 × 120 panel at the top centre of a 1512 × 982 screen: its top-left corner is at
// (556, 0) on the X screen. The notch is a black rounded shape 200 × 40 in its middle.
const Rect topCentre{556, 862, 400, 120};
const Rect notch{100, 0, 200, 40};

// Where a point of the panel's view lies on the X screen.
int screenX(double viewX) {
    return 556 + static_cast<int>(viewX);
}

// The panel's tests run with and without a compositor.
class GtkPanelWindowTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        std::string missing;
        const std::string problem = desktop.start(GetParam(), missing);
        if (!missing.empty())
            GTEST_SKIP() << missing;
        ASSERT_EQ(problem, "");
        if (!findProgram("xdotool"))
            GTEST_SKIP() << "xdotool (Debian xdotool) is needed";
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
        below = desktop.client().plainWindow(0, 0, 1512, 982, white);
        panel.emplace(gdk_display_get_default(), &surfacePointer);
        panel->setContent([](platform::Canvas& canvas) {
            canvas.fill(Path::roundedRect(notch, 12), Color::black());
        });
        panel->setVisibleRegion(notch);
        panel->setFrame(topCentre);
    }
    void TearDown() override { panel.reset(); }

    std::optional<uint32_t> pixel(int x, int y) { return desktop.client().pixel(x, y); }

    // Shows the panel and waits until its drawing is on the screen.
    void showPanel() {
        panel->orderFront();
        ASSERT_TRUE(pumpUntil([&] { return pixel(screenX(200), 20) == black; }));
        pumpFor(0.1); // the map's own events (the input shape) are handled too
    }

    // Clicks at a point of the X screen. The pointer comes from elsewhere: the server picks
    // the window under it when it moves, not when a window's input region changes.
    void click(int x, int y, int button = 1) {
        ASSERT_TRUE(desktop.xdotool({"mousemove", "0", "500", "mousemove", std::to_string(x),
                                     std::to_string(y), "click", std::to_string(button)}));
    }

    int pressesBelow() {
        pressesBelow_ += desktop.client().buttonPresses(below);
        return pressesBelow_;
    }

    PrivateDesktop desktop;
    xcb_window_t below = 0;
    PanelSurfacePointer surfacePointer;
    std::optional<GtkPanelWindow> panel;
    int pressesBelow_ = 0;
};

TEST_P(GtkPanelWindowTest, ShowsItsDrawingAtItsFrameAndNothingAroundIt) {
    showPanel();
    EXPECT_TRUE(panel->visible());
    EXPECT_EQ(panel->frame(), topCentre);
    EXPECT_EQ(pixel(screenX(110), 35), black);
    // In the window, outside the visible region: the window below shows through.
    EXPECT_EQ(pixel(screenX(50), 60), white);
    EXPECT_EQ(pixel(screenX(350), 10), white);
    EXPECT_EQ(pixel(screenX(200), 80), white);
    EXPECT_EQ(pixel(screenX(-1), 20), white);
    if (GetParam()) {
        // Composited, the transparent corner of the rounded shape shows the window below.
        EXPECT_EQ(pixel(screenX(100), 0), white);
    }

    // Moved to the top-left corner of the screen.
    panel->setFrame(Rect{0, 862, 400, 120});
    ASSERT_TRUE(pumpUntil([&] { return pixel(200, 20) == black; }));
    EXPECT_TRUE(pumpUntil([&] { return pixel(screenX(200), 20) == white; }));

    panel->orderOut();
    EXPECT_FALSE(panel->visible());
    EXPECT_TRUE(pumpUntil([&] { return pixel(200, 20) == white; }));
}

// An area asked to be drawn again is painted, and nothing else: the drawing that changed
// outside it stays as it was until it is asked for too.
TEST_P(GtkPanelWindowTest, RepaintsOnlyTheAreaAskedFor) {
    double shade = 0;
    panel->setContent([&shade](platform::Canvas& canvas) {
        canvas.fill(Path::roundedRect(notch, 12), Color::grey(shade));
    });
    showPanel();
    constexpr uint32_t grey = 0x808080;
    shade = 128.0 / 255;
    panel->setNeedsDisplay(Rect{110, 10, 40, 20});
    ASSERT_TRUE(pumpUntil([&] { return pixel(screenX(120), 20) == grey; }));
    pumpFor(0.3);
    EXPECT_EQ(pixel(screenX(250), 20), black) << "outside the area the old drawing stays";

    panel->setNeedsDisplay();
    EXPECT_TRUE(pumpUntil([&] { return pixel(screenX(250), 20) == grey; }));
}

TEST_P(GtkPanelWindowTest, ClicksStopAtThePanelOnlyInsideItsInputRegion) {
    std::vector<Point> downs, ups, drags, secondary;
    panel->setPointerHandlers({
        .mouseDown = [&](Point p) { downs.push_back(p); },
        .mouseDragged = [&](Point p) { drags.push_back(p); },
        .mouseUp = [&](Point p) { ups.push_back(p); },
        .secondaryClick = [&](Point p) { secondary.push_back(p); },
    });
    panel->setAcceptsMouse(true, notch);
    EXPECT_TRUE(panel->acceptsMouse());
    showPanel();

    click(screenX(50), 20); // in the window, beside the notch
    EXPECT_TRUE(pumpUntil([&] { return pressesBelow() == 1; }));
    click(screenX(200), 20);
    ASSERT_TRUE(pumpUntil([&] { return ups.size() == 1; }));
    EXPECT_EQ(downs, (std::vector<Point>{{200, 20}}));
    EXPECT_EQ(ups, (std::vector<Point>{{200, 20}}));
    click(screenX(200), 20, 3);
    ASSERT_TRUE(pumpUntil([&] { return secondary.size() == 1; }));
    EXPECT_EQ(secondary, (std::vector<Point>{{200, 20}}));

    ASSERT_TRUE(desktop.xdotool({"mousemove", std::to_string(screenX(150)), "10", "mousedown", "1",
                                 "mousemove", std::to_string(screenX(170)), "15", "mouseup", "1"}));
    ASSERT_TRUE(pumpUntil([&] { return ups.size() == 2; }));
    EXPECT_EQ(downs.back(), (Point{150, 10}));
    ASSERT_FALSE(drags.empty());
    EXPECT_EQ(drags.back(), (Point{170, 15}));
    EXPECT_EQ(ups.back(), (Point{170, 15}));
    EXPECT_EQ(pressesBelow(), 1);

    // Shown again, the window keeps its input region.
    panel->orderOut();
    pumpFor(0.2);
    showPanel();
    click(screenX(50), 20);
    EXPECT_TRUE(pumpUntil([&] { return pressesBelow() == 2; }));
    click(screenX(200), 20);
    EXPECT_TRUE(pumpUntil([&] { return downs.size() == 3; }));

    // Not accepting, every click passes through.
    panel->setAcceptsMouse(false, notch);
    EXPECT_FALSE(panel->acceptsMouse());
    click(screenX(200), 20);
    EXPECT_TRUE(pumpUntil([&] { return pressesBelow() == 3; }));
    pumpFor(0.2);
    EXPECT_EQ(downs.size(), 3u);
}

TEST_P(GtkPanelWindowTest, ThePointerOverThePanelIsSeenInScreenCoordinates) {
    int moves = 0;
    auto subscription = surfacePointer.observeMoves([&] { ++moves; });
    panel->setAcceptsMouse(true, notch);
    showPanel();
    EXPECT_FALSE(surfacePointer.location());
    EXPECT_FALSE(surfacePointer.global());

    ASSERT_TRUE(desktop.xdotool({"mousemove", std::to_string(screenX(200)), "20"}));
    ASSERT_TRUE(pumpUntil([&] { return surfacePointer.location().has_value(); }));
    EXPECT_EQ(surfacePointer.location(), (Point{756, 962}));
    EXPECT_EQ(panel->convertFromScreen(Point{756, 962}), (Point{200, 20}));
    EXPECT_GE(moves, 1);

    const int before = moves;
    ASSERT_TRUE(desktop.xdotool({"mousemove", "100", "500"}));
    EXPECT_TRUE(pumpUntil([&] { return !surfacePointer.location(); }));
    EXPECT_GT(moves, before);
}

TEST_P(GtkPanelWindowTest, AssistiveTechnologyNamesThePanel) {
    panel->setAccessibilityLabel("Noctavel");
    EXPECT_STREQ(atk_object_get_name(gtk_widget_get_accessible(panel->window())), "Noctavel");
}

INSTANTIATE_TEST_SUITE_P(Compositing, GtkPanelWindowTest, ::testing::Bool(), [](const auto& info) {
    return info.param ? "Composited" : "WithoutCompositor";
});

} // namespace

#include "platform/linux/ScreenSpace.h"

#include <gtest/gtest.h>

using platform::Point;
using platform::Rect;
using platform::linux_impl::ScreenSpace;

namespace {

// The primary display is not at the desktop's origin: a taller display sits to its left and
// reaches higher.
const ScreenSpace space{Rect{1000, 200, 1512, 982}};

TEST(ScreenSpace, RectanglesMapBetweenGdkScreenAndDisplayCoordinates) {
    struct Case {
        Rect gdk;
        Rect screen;
        Rect display;
    };
    const Case cases[] = {
        // The primary display itself starts each system.
        {{1000, 200, 1512, 982}, {0, 0, 1512, 982}, {0, 0, 1512, 982}},
        // The display to its left, from the desktop's top edge down to 1200.
        {{0, 0, 1000, 1200}, {-1000, -18, 1000, 1200}, {-1000, -200, 1000, 1200}},
        // A panel at the primary's top centre.
        {{1556, 200, 400, 120}, {556, 862, 400, 120}, {556, 0, 400, 120}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(space.screenFromGdk(c.gdk), c.screen);
        EXPECT_EQ(space.gdkFromScreen(c.screen), c.gdk);
        EXPECT_EQ(space.displayFromGdk(c.gdk), c.display);
    }
}

TEST(ScreenSpace, PointsFlipAroundThePrimaryBottomEdge) {
    EXPECT_EQ(space.screenFromGdk(Point{1000, 1182}), (Point{0, 0}));
    EXPECT_EQ(space.screenFromGdk(Point{1756, 200}), (Point{756, 982}));
    EXPECT_EQ(space.screenFromGdk(Point{10, 0}), (Point{-990, 1182}));
}

// The X server's root coordinates are device pixels; the panel is placed and hit-tested in GDK
// pixels. A click on the notch at 2x must land on the notch, not on the desktop below.
TEST(ScreenSpace, DevicePixelsMapThroughGdkToScreenCoordinatesAtEachScale) {
    struct Case {
        double scale;
        Rect primary; // in GDK pixels
        Point device; // where the X server says the pointer is
        Point gdk;
        Point screen;
    };
    const Case cases[] = {
        // 1x: device and GDK pixels are the same.
        {1, {0, 0, 1512, 982}, {756, 12}, {756, 12}, {756, 970}},
        // A 2560x1600 screen at 2x is 1280x800 in GDK pixels: its top centre is (640, 6).
        {2, {0, 0, 1280, 800}, {1280, 12}, {640, 6}, {640, 794}},
        {2, {0, 0, 1280, 800}, {2559, 1599}, {1279.5, 799.5}, {1279.5, 0.5}},
        // A fractional 1.5 (Wayland's output scale as XWayland presents it).
        {1.5, {0, 0, 1920, 1080}, {1440, 30}, {960, 20}, {960, 1060}},
        // The primary beside another display, at 2x.
        {2, {1000, 200, 1280, 800}, {2560, 400}, {1280, 200}, {280, 800}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        const ScreenSpace at{c.primary, c.scale};
        EXPECT_EQ(at.gdkFromDevice(c.device), c.gdk);
        EXPECT_EQ(at.deviceFromGdk(c.gdk), c.device);
        EXPECT_EQ(at.screenFromGdk(at.gdkFromDevice(c.device)), c.screen);
    }
    // A window's frame in device pixels covers the same GDK rectangle at 2x: a 1300x820 window
    // on a 2560x1600 screen is about half of it, not the whole display.
    const ScreenSpace twice{{0, 0, 1280, 800}, 2};
    EXPECT_EQ(twice.gdkFromDevice(Rect{100, 40, 1300, 820}), (Rect{50, 20, 650, 410}));
}

} // namespace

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

} // namespace

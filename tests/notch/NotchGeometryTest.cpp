#include "notch/NotchGeometry.h"

#include <gtest/gtest.h>

namespace {

TEST(NotchGeometry, StartsWithTheAssumedNotchUntilTheScreenIsKnown) {
    const NotchGeometry geometry;
    EXPECT_EQ(geometry, NotchGeometry(180, 32, true));
    EXPECT_EQ(geometry.center, 214);
    EXPECT_EQ(NotchGeometry(200, 24, false).center, 214);
}

TEST(NotchGeometry, CompactElementsSitBesideTheNotch) {
    struct Case {
        NotchGeometry geometry;
        double compactWidth;
        Rect artwork, wave, waveHitArea;
    };
    const Case cases[] = {
        {{180, 32, true}, 272, {84, 6, 20, 20}, {324, 6, 20, 20}, {318.5, 0, 31, 32}},
        // A shorter bar centres the squares in less height; a wider notch pushes them out.
        {{200, 24, true}, 292, {70, 2, 20, 20}, {338, 2, 20, 20}, {332.5, 0, 31, 24}},
        // Without a notch the compact elements keep the same layout around the centre line.
        {{0, 20, false}, 92, {168, 0, 20, 20}, {240, 0, 20, 20}, {234.5, 0, 31, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.geometry.gap);
        EXPECT_EQ(c.geometry.compactWidth(), c.compactWidth);
        EXPECT_EQ(c.geometry.artwork(), c.artwork);
        EXPECT_EQ(c.geometry.wave(), c.wave);
        EXPECT_EQ(c.geometry.waveHitArea(), c.waveHitArea);
    }
}

} // namespace

/*
 * Tests the pairing of a position with its velocity, which move advances along a spring towards a
 * target. When both the distance and the speed have become small enough, move puts the value
 * exactly on the target with no velocity, and that is what lets an animation end. The tests probe
 * this snap from both sides, along with the immediate jump.
 */
#include "notch/SpringValue.h"

#include "notch/NotchMotion.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace {

const Spring& spring = NotchMotion::retract;

TEST(SpringValue, StartsAtItsPositionWithoutVelocity) {
    const SpringValue value(32);
    EXPECT_EQ(value.position, 32);
    EXPECT_EQ(value.velocity, 0);
}

TEST(SpringValue, ImmediateJumpsOntoTheTargetWhateverTheStep) {
    // A step of 0 is included because the jump must not depend on time passing.
    for (double elapsed : {0.0, 1.0 / 60, 1e6}) {
        SpringValue value(0.3, 12);
        value.move(197, spring, elapsed, true);
        EXPECT_EQ(value, SpringValue(197, 0));
    }
}

// With no time passing the spring leaves the state alone, so only the snap decides.
TEST(SpringValue, SnapsOnlyWhenBothDistanceAndSpeedAreStrictlyBelowTheThresholds) {
    struct Case {
        double position, velocity;
        bool snaps;
    };
    // The limits are 0.001 for distance and 0.05 for speed, and reaching either one exactly
    // prevents the snap. At 0.0005 with speed 1 the value is merely passing the target and must
    // not be stopped.
    const Case cases[] = {
        {0.000999, 0.0499, true}, {-0.000999, -0.0499, true},
        {0.001, 0.0499, false},   {-0.001, 0, false},
        {0.000999, 0.05, false},  {0, -0.05, false},
        {0.0005, 1, false},       {0.5, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.position) + " at " + std::to_string(c.velocity) + "/s");
        SpringValue value(c.position, c.velocity);
        value.move(0, spring, 0, false);
        if (c.snaps)
            EXPECT_EQ(value, SpringValue(0, 0));
        else
            EXPECT_EQ(value, SpringValue(c.position, c.velocity));
    }
}

// A real step whose landing point falls just inside or just outside the snap distance.
TEST(SpringValue, SnapsAStepThatLandsJustInsideTheThresholdAndNotOneThatLandsOutside) {
    // From 1 toward 0 the retracting spring passes 0.001 once, slowly; find that moment.
    auto landing = [](double elapsed) {
        double x = 1, v = 0;
        spring.update(x, v, 0, elapsed);
        return x;
    };
    double outside = 0.1, inside = 2;
    // Bisection keeps outside at or above 0.001 and inside below it, halving the gap until the two
    // times are practically neighbours.
    for (int i = 0; i < 200; ++i) {
        const double mid = (outside + inside) / 2;
        (landing(mid) >= 0.001 ? outside : inside) = mid;
    }
    ASSERT_GE(landing(outside), 0.001);
    ASSERT_LT(landing(inside), 0.001);

    SpringValue justOutside(1);
    // move starts from the same position and rest as landing, so it ends at the place the search
    // found.
    justOutside.move(0, spring, outside, false);
    EXPECT_GE(justOutside.position, 0.001);
    EXPECT_NE(justOutside.velocity, 0);

    SpringValue justInside(1);
    justInside.move(0, spring, inside, false);
    EXPECT_EQ(justInside, SpringValue(0, 0));
}

TEST(SpringValue, OnTargetButStillMovingKeepsMoving) {
    SpringValue value(1, 3);
    // The distance is 0, but a speed of 3 is far above the limit, so the spring must carry the
    // value past the target.
    value.move(1, spring, 1.0 / 60, false);
    EXPECT_GT(value.position, 1);
}

} // namespace

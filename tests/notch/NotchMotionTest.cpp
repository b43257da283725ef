/*
 * Checks how NotchMotion carries six spring values toward the targets its flags imply. A test
 * starts from rest or from midFlight, passes flags and elapsed time through step, and compares the
 * resulting values. State carries over between calls, so frame loops and single long steps
 * exercise the same motion differently. Loops that wait for rest fail after 600 frames instead of
 * hanging.
 */
#include "notch/NotchMotion.h"

#include "tests/support/NotchMotionStates.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

namespace {

using testing_support::frame;
using testing_support::midFlight;

// Tests fill this with designated initializers, which must follow the order of declaration, so
// reordering the members breaks them.
struct Flags {
    bool expanded = false;
    double panelHeight = 197;
    double barHeight = 32;
    bool hovering = false;
    bool playing = false;
    bool presented = false;
};

// presented goes last, after elapsed and reduceMotion. bool and double convert into each other
// silently, so a swapped argument would still compile.
void step(NotchMotion& motion, const Flags& f, double elapsed = frame, bool reduceMotion = false) {
    motion.update(f.expanded, f.panelHeight, f.barHeight, f.hovering, f.playing, elapsed,
                  reduceMotion, f.presented);
}

std::string describe(const Flags& f) {
    return std::string("expanded ") + (f.expanded ? "1" : "0") + " hovering " +
           (f.hovering ? "1" : "0") + " playing " + (f.playing ? "1" : "0") + " presented " +
           (f.presented ? "1" : "0");
}

std::vector<Flags> allFlags() {
    std::vector<Flags> all;
    // Each of the four low bits drives one flag; 5, for instance, is expanded and playing. The
    // heights keep their defaults.
    for (int bits = 0; bits < 16; ++bits)
        all.push_back({.expanded = (bits & 1) != 0,
                       .hovering = (bits & 2) != 0,
                       .playing = (bits & 4) != 0,
                       .presented = (bits & 8) != 0});
    return all;
}

TEST(NotchMotion, DefaultsToHiddenCollapsedAtBarHeight) {
    const NotchMotion motion;
    EXPECT_EQ(motion.presence, SpringValue(0, 0));
    EXPECT_EQ(motion.openness, SpringValue(0, 0));
    EXPECT_EQ(motion.height, SpringValue(32, 0));
    EXPECT_EQ(motion.mediaPlacement, SpringValue(0, 0));
    EXPECT_EQ(motion.hover, SpringValue(0, 0));
    EXPECT_EQ(motion.meter, SpringValue(0, 0));
    // Naming only some values keeps the height default.
    const NotchMotion partial{.presence = SpringValue(1)};
    EXPECT_EQ(partial.height, SpringValue(32, 0));
}

// Frame by frame, from anywhere in flight, each value comes to rest exactly on the target its
// flag implies.
TEST(NotchMotion, EachValueComesToRestOnTheTargetOfItsFlag) {
    for (const Flags& f : allFlags()) {
        SCOPED_TRACE(describe(f));
        // expanded drives three values: openness, mediaPlacement and the choice between panel and
        // bar height.
        const double on = f.expanded ? 1 : 0;
        const NotchMotion target{.presence = SpringValue(f.presented ? 1 : 0),
                                 .openness = SpringValue(on),
                                 .height = SpringValue(f.expanded ? f.panelHeight : f.barHeight),
                                 .mediaPlacement = SpringValue(on),
                                 .hover = SpringValue(f.hovering ? 1 : 0),
                                 .meter = SpringValue(f.playing ? 1 : 0)};
        NotchMotion motion = midFlight();
        // Exact equality ends the loop, so a spring that only creeps closer fails; it has to land
        // on the target.
        for (int frames = 0; !(motion == target); ++frames) {
            ASSERT_LT(frames, 600) << "never came to rest";
            step(motion, f);
        }
    }
}

// Elapsed time has no influence here: even 0 seconds reaches the targets, where an ordinary step
// of 0 changes nothing.
TEST(NotchMotion, ReduceMotionPutsAllSixOnTheirTargetsAtOnce) {
    for (const Flags& f : allFlags()) {
        for (double elapsed : {0.0, frame, 30.0}) {
            SCOPED_TRACE(describe(f) + " elapsed " + std::to_string(elapsed));
            NotchMotion motion = midFlight();
            step(motion, f, elapsed, true);
            const double on = f.expanded ? 1 : 0;
            const NotchMotion expected{.presence = SpringValue(f.presented ? 1 : 0),
                                       .openness = SpringValue(on),
                                       .height =
                                           SpringValue(f.expanded ? f.panelHeight : f.barHeight),
                                       .mediaPlacement = SpringValue(on),
                                       .hover = SpringValue(f.hovering ? 1 : 0),
                                       .meter = SpringValue(f.playing ? 1 : 0)};
            EXPECT_EQ(motion, expected);
        }
    }
}

TEST(NotchMotion, NoTimeLeavesMovingAndRestingValuesWhereTheyAre) {
    NotchMotion motion = midFlight();
    step(motion, {.expanded = true, .playing = true, .presented = true}, 0);
    EXPECT_EQ(motion, midFlight());

    // The panel height equals the resting height, 299; otherwise the full frame below would set
    // the height moving.
    const Flags open{.expanded = true, .panelHeight = 299, .playing = true, .presented = true};
    NotchMotion resting{.presence = SpringValue(1),
                        .openness = SpringValue(1),
                        .height = SpringValue(299),
                        .mediaPlacement = SpringValue(1),
                        .hover = SpringValue(0),
                        .meter = SpringValue(1)};
    const NotchMotion before = resting;
    step(resting, open, 0);
    EXPECT_EQ(resting, before);
    step(resting, open, frame);
    EXPECT_EQ(resting, before);
}

TEST(NotchMotion, ExpandingOvershootsThenRestsExactlyOnTheTarget) {
    const Flags open{.expanded = true, .panelHeight = 299, .presented = true};
    NotchMotion motion;
    double widest = 0, tallest = 0;
    int frames = 0;
    while (!(motion.openness == SpringValue(1) && motion.height == SpringValue(299))) {
        step(motion, open);
        // The peaks are collected frame by frame, because the final state no longer shows that the
        // target was passed.
        widest = std::max(widest, motion.openness.position);
        tallest = std::max(tallest, motion.height.position);
        ASSERT_LT(++frames, 600) << "never came to rest";
    }
    EXPECT_GT(widest, 1.01);
    EXPECT_GT(tallest, 299);
}

// Starting from rest matters: leftover speed could carry even a well damped spring past its
// target, and then these lower limits would not hold.
TEST(NotchMotion, CollapsingFromRestApproachesWithoutCrossing) {
    const Flags compact{.presented = true};
    NotchMotion motion{.presence = SpringValue(1),
                       .openness = SpringValue(1),
                       .height = SpringValue(299),
                       .mediaPlacement = SpringValue(1)};
    int frames = 0;
    while (!(motion.openness == SpringValue(0) && motion.height == SpringValue(32) &&
             motion.mediaPlacement == SpringValue(0))) {
        step(motion, compact);
        ASSERT_GE(motion.openness.position, 0);
        ASSERT_GE(motion.mediaPlacement.position, 0);
        ASSERT_GE(motion.height.position, 32);
        ASSERT_LT(++frames, 600) << "never came to rest";
    }
}

// The collapsed target is the barHeight passed in, not the default 32, so the height moves down by
// 8.
TEST(NotchMotion, HeightFollowsTheBarHeightWhenCollapsed) {
    NotchMotion motion;
    const Flags compact{.barHeight = 24, .presented = true};
    for (int i = 0; i < 300; ++i)
        step(motion, compact);
    EXPECT_EQ(motion.height, SpringValue(24, 0));
}

// Flipping the flag with 0 seconds elapsed must change nothing. The next frame must equal what
// retract makes of the same position and velocity, aimed at 0.
TEST(NotchMotion, ReversingMidFlightKeepsPositionAndVelocity) {
    const Flags open{.expanded = true, .presented = true};
    NotchMotion motion{.presence = SpringValue(1)};
    for (int i = 0; i < 8; ++i)
        step(motion, open);
    const NotchMotion flying = motion;
    ASSERT_GT(flying.openness.velocity, 0);

    const Flags closed{.presented = true};
    step(motion, closed, 0);
    EXPECT_EQ(motion, flying);

    step(motion, closed);
    // A copy, because update writes the new position and velocity into its arguments and flying is
    // compared again below.
    SpringValue expected = flying.openness;
    NotchMotion::retract.update(expected.position, expected.velocity, 0, frame);
    EXPECT_EQ(motion.openness, expected);
    // Still carried outward by its speed: no restart from rest.
    EXPECT_GT(motion.openness.position, flying.openness.position);
}

// One step must cover the whole gap, even 1e6 seconds. The reduced motion result is the reference,
// as it sits exactly on the targets for the same flags.
TEST(NotchMotion, AStallOfSecondsLandsEverythingOnItsTarget) {
    for (double elapsed : {5.0, 1e6}) {
        for (const Flags& f : allFlags()) {
            SCOPED_TRACE(describe(f) + " elapsed " + std::to_string(elapsed));
            NotchMotion motion = midFlight();
            step(motion, f, elapsed);
            NotchMotion reduced = midFlight();
            step(reduced, f, elapsed, true);
            EXPECT_EQ(motion, reduced);
        }
    }
}

} // namespace

/*
 * Checks the spring's closed-form step against a separate numerical integration of the same
 * oscillator, then against extreme steps and parameters. Spring::update changes a position and a
 * velocity in place, so each test carries the pair from frame to frame just as an animation would.
 * The springs that NotchMotion names run through the comparison and the long steps; hand-picked
 * ones cover the damping limits and out-of-range values.
 */
#include "notch/Spring.h"

#include "notch/NotchMotion.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace {

struct Named {
    std::string name;
    Spring spring;
};

// The list is kept by hand: a spring added to NotchMotion is not tested until it is entered here
// too.
std::vector<Named> namedSprings() {
    return {{"appear", NotchMotion::appear},   {"disappear", NotchMotion::disappear},
            {"spread", NotchMotion::spread},   {"drop", NotchMotion::drop},
            {"retract", NotchMotion::retract}, {"reveal", NotchMotion::reveal},
            {"hide", NotchMotion::hide},       {"meterResponse", NotchMotion::meterResponse}};
}

// The oscillator integrated numerically from its defining constants, independent of the closed
// form: a = −k (x − target) − c v with k = (2π/duration)², c = 4π (1 − bounce)/duration.
void integrate(const Spring& s, double& x, double& v, double target, double time) {
    // For a duration of 0.5 and a bounce of 0.2, k is about 157.9 and c about 20.1. Critical
    // damping is 2√k = 4π/duration, so bounce 0 is exactly critical.
    const double k = std::pow(2 * std::numbers::pi / s.duration, 2);
    const double c = 4 * std::numbers::pi * (1 - s.bounce) / s.duration;
    auto acceleration = [&](double px, double pv) { return -k * (px - target) - c * pv; };
    // The count is rounded up and h derived from it, so the steps add up to the whole time: 1/60 s
    // makes 1667 steps. The time must be positive, or h would divide by zero.
    const int steps = static_cast<int>(std::ceil(time / 1e-5));
    const double h = time / steps;
    for (int i = 0; i < steps; ++i) {
        // Classic fourth-order Runge–Kutta: slopes at the start, twice at the middle and at the
        // end, weighted 1, 2, 2, 1. Position and velocity are changed after all four are known,
        // since each slope starts from the old pair.
        const double k1x = v, k1v = acceleration(x, v);
        const double k2x = v + h / 2 * k1v, k2v = acceleration(x + h / 2 * k1x, v + h / 2 * k1v);
        const double k3x = v + h / 2 * k2v, k3v = acceleration(x + h / 2 * k2x, v + h / 2 * k2v);
        const double k4x = v + h * k3v, k4v = acceleration(x + h * k3x, v + h * k3v);
        x += h / 6 * (k1x + 2 * k2x + 2 * k3x + k4x);
        v += h / 6 * (k1v + 2 * k2v + 2 * k3v + k4v);
    }
}

TEST(Spring, ClosedFormMatchesTheIntegratedOscillatorForEveryNamedSpring) {
    struct Start {
        double x, v, target;
    };
    // Besides starts from rest there are two with speed, as when a running animation is given a
    // new target.
    const Start starts[] = {{0, 0, 1}, {1, 0, 0}, {32, 0, 197}, {0.4, 3.5, 1}, {0.9, -6, 0}};
    for (const auto& [name, spring] : namedSprings()) {
        for (const Start& start : starts) {
            SCOPED_TRACE(name + " from " + std::to_string(start.x) + " at " +
                         std::to_string(start.v) + "/s to " + std::to_string(start.target));
            // The tolerance grows with the distance: from 32 to 197 it is 165 times 1e-9.
            // Distances below 1 keep the plain tolerance.
            const double scale = std::max(1.0, std::abs(start.target - start.x));
            // Frame by frame, as the view advances it, over 300 ms.
            double x = start.x, v = start.v;
            double rx = start.x, rv = start.v;
            for (int frame = 0; frame < 18; ++frame) {
                spring.update(x, v, start.target, 1.0 / 60);
                integrate(spring, rx, rv, start.target, 1.0 / 60);
                // An ASSERT, because both pairs carry on from frame to frame and one deviation
                // would repeat in all later ones.
                ASSERT_NEAR(x, rx, 1e-9 * scale);
                ASSERT_NEAR(v, rv, 1e-8 * scale);
            }
            // And one long step of 300 ms gives the same place as eighteen short ones.
            double lx = start.x, lv = start.v;
            spring.update(lx, lv, start.target, 18.0 / 60);
            EXPECT_NEAR(lx, x, 1e-9 * scale);
            EXPECT_NEAR(lv, v, 1e-8 * scale);
        }
    }
}

TEST(Spring, OverdampedAndUndampedSpringsFollowTheOscillatorToo) {
    // Negative bounce damps beyond critical; bounce 1 has no damping at all.
    const Spring springs[] = {{0.4, -0.5}, {0.4, -20}, {0.4, 1}, {0.4, 0.999}, {0.4, 1e-12}};
    for (const Spring& spring : springs) {
        SCOPED_TRACE("bounce " + std::to_string(spring.bounce));
        double x = 0, v = 2, rx = 0, rv = 2;
        for (int frame = 0; frame < 18; ++frame) {
            spring.update(x, v, 1, 1.0 / 60);
            integrate(spring, rx, rv, 1, 1.0 / 60);
            ASSERT_NEAR(x, rx, 1e-8);
            ASSERT_NEAR(v, rv, 1e-6);
        }
    }
}

TEST(Spring, AnyStepLengthStaysFiniteAndEndsAtTheTarget) {
    // The largest values catch overflow: an infinite time multiplied by an exponential that has
    // reached zero would be NaN, which fails the checks.
    const double steps[] = {5, 60, 1e6, 1e300, std::numeric_limits<double>::infinity()};
    for (const auto& [name, spring] : namedSprings()) {
        for (double step : steps) {
            SCOPED_TRACE(name + " step " + std::to_string(step));
            double x = 0.3, v = 40;
            spring.update(x, v, 1, step);
            EXPECT_NEAR(x, 1, 1e-9);
            EXPECT_NEAR(v, 0, 1e-9);
        }
    }
}

TEST(Spring, ZeroNegativeOrNaNStepLeavesTheStateExactlyAlone) {
    for (double step : {0.0, -0.5, std::nan("")}) {
        // Uneven values compared exactly, so even a rounding error from a needless calculation
        // would show.
        double x = 0.123456789, v = -7.25;
        NotchMotion::spread.update(x, v, 1, step);
        EXPECT_EQ(x, 0.123456789);
        EXPECT_EQ(v, -7.25);
    }
}

TEST(Spring, OutOfRangeParametersStaySane) {
    struct Case {
        Spring spring;
        bool settles;
    };
    const Case cases[] = {
        {{0, 0}, true},      // instantaneous
        {{-1, 0.2}, true},   // nonsense duration: instantaneous
        {{NAN, 0.2}, true},  //
        {{0.3, NAN}, true},  // treated as no bounce
        {{0.3, -1e6}, true}, // extremely overdamped: slow but never past the target
        {{0.3, 5}, false},   // would gain energy; held at an undamped oscillation
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("duration " + std::to_string(c.spring.duration) + " bounce " +
                     std::to_string(c.spring.bounce));
        double x = 0, v = 0;
        for (int frame = 0; frame < 600; ++frame) {
            c.spring.update(x, v, 1, 1.0 / 60);
            ASSERT_TRUE(std::isfinite(x) && std::isfinite(v));
            // Starting at 0 with target 1, the distance may never exceed 1. An undamped spring
            // swings between 0 and 2 and just meets that limit.
            ASSERT_LE(std::abs(x - 1), 1 + 1e-9) << "grew past its starting distance";
        }
        // Only overshoot is checked after these 10 s, because the extremely overdamped spring is
        // still far short of its target by then.
        if (c.settles)
            EXPECT_LE(x, 1 + 1e-12);
        // One huge step from rest must stay finite as well, even for the spring that never
        // settles.
        double lx = 0, lv = 0;
        c.spring.update(lx, lv, 1, 1e6);
        EXPECT_TRUE(std::isfinite(lx) && std::isfinite(lv));
    }
}

} // namespace

/*
 * Runs tables of inputs through the two DesktopTimeline functions and compares each result
 * exactly, including inputs that are not numbers or not finite.
 */
#include "players/DesktopTimeline.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// The limit is inclusive: 10,000,000 passes unchanged, while 10,000,000.5 already gives 0, the
// value for unknown.
TEST(DesktopTimeline, DurationOutsideTheSaneRangeBecomesUnknown) {
    struct Case {
        double reported;
        double expected;
    };
    const Case cases[] = {
        {0, 0},
        {215.5, 215.5},
        {10'000'000, 10'000'000},
        {10'000'000.5, 0},
        {20'000'000, 0},
        {-1, 0},
        {nan, 0},
        {infinity, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DesktopTimeline::duration(c.reported), c.expected) << c.reported;
}

TEST(DesktopTimeline, RemainingNeverGoesNegativeAndIgnoresNonsenseElapsed) {
    struct Case {
        double total;
        double elapsed;
        double expected;
    };
    // An elapsed time that is negative, NaN or infinite counts as 0, so 100 stays 100, while 130
    // of 100 stops at 0.
    const Case cases[] = {
        {100, 30, 70},        {100, 130, 0}, {100, -5, 100}, {100, nan, 100},
        {100, infinity, 100}, {0, 10, 0},    {nan, 10, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DesktopTimeline::remaining(c.total, c.elapsed), c.expected)
            << c.total << " " << c.elapsed;
}

} // namespace

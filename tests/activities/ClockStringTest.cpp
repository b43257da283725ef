/*
 * Checks how clockString writes seconds as text: fractions are dropped, hours appear from 3600 on,
 * and larger values stop at 99:59:59. Negative, infinite and NaN input gives "0:00", so callers
 * need not filter it first.
 */
#include "activities/ClockString.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

TEST(ClockString, FormatsMinutesBelowAnHourAndHoursFromThenOn) {
    constexpr double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        double seconds;
        const char* expected;
    } cases[] = {
        {0, "0:00"},         {5, "0:05"},          {59.99, "0:59"},        {245, "4:05"},
        {3599, "59:59"},     {3599.9, "59:59"},    {3600, "1:00:00"},      {3661, "1:01:01"},
        {36000, "10:00:00"}, {359999, "99:59:59"}, {359999.7, "99:59:59"}, {1e9, "99:59:59"},
        {infinity, "0:00"},  {-infinity, "0:00"},  {std::nan(""), "0:00"}, {-5, "0:00"},
        {-0.0, "0:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clockString(c.seconds), c.expected) << "seconds " << c.seconds;
}

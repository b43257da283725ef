#pragma once

#include <chrono>

namespace platform {

using Seconds = std::chrono::duration<double>;
// Wall-clock dates, kept as fractional seconds so deadlines survive arithmetic unrounded.
using WallTime = std::chrono::time_point<std::chrono::system_clock, Seconds>;

// Persisted dates count seconds from 2001-01-01 00:00:00 UTC.
inline constexpr double referenceDateUnixSeconds = 978307200.0;

inline double secondsSinceReferenceDate(WallTime date) {
    return date.time_since_epoch().count() - referenceDateUnixSeconds;
}

inline WallTime dateFromReferenceSeconds(double seconds) {
    return WallTime(Seconds(seconds + referenceDateUnixSeconds));
}

// Time as the program sees it. Tests install a manual clock.
class Clock {
public:
    virtual ~Clock() = default;
    // Wall-clock now: alert expiry and activity deadlines.
    virtual WallTime now() = 0;
    // Monotonic seconds from an arbitrary origin: animation and hold deadlines.
    virtual double mediaTime() = 0;
    virtual void sleep(Seconds duration) = 0;
};

} // namespace platform

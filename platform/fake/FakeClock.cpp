/*
 * advance() moves wall and media time together, whereas setNow() shifts wall time alone.
 */
#include "platform/fake/FakeClock.h"

namespace platform::fake {

// 9131 days of 86400 s, counted from 2001-01-01 UTC.
FakeClock::FakeClock() : wall_(dateFromReferenceSeconds(788918400.0)) {}

void FakeClock::advance(double seconds) {
    wall_ += Seconds(seconds);
    media_ += seconds;
}

} // namespace platform::fake

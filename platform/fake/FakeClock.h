#pragma once

#include "platform/Clock.h"

namespace platform::fake {

// A clock that moves only when told to; sleep() advances it instead of blocking.
class FakeClock : public Clock {
public:
    // Starts at 2026-01-01 00:00:00 UTC with media time 1000 s.
    FakeClock();

    WallTime now() override { return wall_; }
    double mediaTime() override { return media_; }
    void sleep(Seconds duration) override { advance(duration.count()); }

    void advance(double seconds);
    void setNow(WallTime now) { wall_ = now; }

private:
    WallTime wall_;
    double media_ = 1000.0;
};

} // namespace platform::fake

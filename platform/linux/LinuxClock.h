#pragma once

#include "platform/Clock.h"

namespace platform::linux_impl {

// CLOCK_MONOTONIC in seconds: the media clock, and retry pauses of the services below it.
double monotonicSeconds();

// The system's wall clock and CLOCK_MONOTONIC.
class LinuxClock : public Clock {
public:
    WallTime now() override;
    double mediaTime() override;
    void sleep(Seconds duration) override;
};

} // namespace platform::linux_impl

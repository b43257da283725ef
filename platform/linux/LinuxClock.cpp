/*
 * Reads wall time and monotonic seconds, and pauses threads; setting the wall clock does not make
 * the monotonic reading jump.
 */
#include "platform/linux/LinuxClock.h"

#include <thread>
#include <time.h>

namespace platform::linux_impl {

WallTime LinuxClock::now() {
    return std::chrono::time_point_cast<Seconds>(std::chrono::system_clock::now());
}

double monotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // 12 s and 500000000 ns give 12.5.
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double LinuxClock::mediaTime() {
    return monotonicSeconds();
}

void LinuxClock::sleep(Seconds duration) {
    if (duration.count() > 0)
        std::this_thread::sleep_for(duration);
}

} // namespace platform::linux_impl

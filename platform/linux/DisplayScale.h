#pragma once

#include <atomic>

namespace platform::linux_impl {

// The desktop's scale (device pixels per GDK pixel) as the main thread last read it from GDK,
// for the X11 readers on connections of their own, which get device pixels from the server and
// may run on any thread. On X11 GDK has one scale for every monitor (GDK_SCALE or the
// desktop's setting).
class DisplayScale {
public:
    double factor() const { return factor_.load(std::memory_order_relaxed); }
    void set(double factor) { factor_.store(factor > 0 ? factor : 1.0, std::memory_order_relaxed); }

private:
    std::atomic<double> factor_{1.0};
};

} // namespace platform::linux_impl

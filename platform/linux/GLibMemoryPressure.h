#pragma once

#include "platform/MemoryPressure.h"
#include "platform/Observers.h"

#include <functional>

typedef struct _GMemoryMonitor GMemoryMonitor;

namespace platform::linux_impl {

// Memory pressure as GIO's memory monitor reports it (on Debian 12: the low-memory-monitor
// service on the system bus, or the desktop portal inside a sandbox; without either, no warning
// ever comes). The monitor is asked for when the first observer arrives and let go when the
// last one leaves: making it connects to the system bus and waits for the answer, which nothing
// should pay for before there is something to free. Every warning level counts, since letting
// go of caches is the cheapest relief there is; after the observers ran, the allocator hands
// the freed pages back to the system. Main thread.
class GLibMemoryPressure : public MemoryPressure {
public:
    // The desktop's monitor by default; tests hand in a monitor of their own.
    using MonitorSource = std::function<GMemoryMonitor*()>;
    GLibMemoryPressure();
    explicit GLibMemoryPressure(MonitorSource source);
    ~GLibMemoryPressure() override;
    GLibMemoryPressure(const GLibMemoryPressure&) = delete;
    GLibMemoryPressure& operator=(const GLibMemoryPressure&) = delete;

    Subscription observe(std::function<void()> warned) override;

private:
    void listen(bool wanted);
    void warn();

    MonitorSource source_;
    GMemoryMonitor* monitor_ = nullptr;
    unsigned long handler_ = 0;
    Observers<> observers_{[this] { listen(!observers_.empty()); }};
};

} // namespace platform::linux_impl

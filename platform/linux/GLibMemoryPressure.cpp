/*
 * Ties a low-memory signal to the list of observers: observers_ runs listen() through its
 * callback, which takes or drops the monitor, and each signal goes through warn() to the
 * observers.
 */
#include "platform/linux/GLibMemoryPressure.h"

#include <gio/gio.h>
#include <malloc.h>

namespace platform::linux_impl {

GLibMemoryPressure::GLibMemoryPressure() : GLibMemoryPressure(g_memory_monitor_dup_default) {}

GLibMemoryPressure::GLibMemoryPressure(MonitorSource source) : source_(std::move(source)) {}

GLibMemoryPressure::~GLibMemoryPressure() {
    listen(false);
}

Subscription GLibMemoryPressure::observe(std::function<void()> warned) {
    return observers_.add(std::move(warned));
}

void GLibMemoryPressure::listen(bool wanted) {
    // A set monitor_ means already listening, so a repeated call changes nothing; when the source
    // returns null, a later listen(true) asks again.
    if (wanted && !monitor_) {
        monitor_ = source_();
        if (!monitor_)
            return;
        auto warning = +[](GMemoryMonitor*, GMemoryMonitorWarningLevel, gpointer self) {
            static_cast<GLibMemoryPressure*>(self)->warn();
        };
        handler_ = g_signal_connect(monitor_, "low-memory-warning", G_CALLBACK(warning), this);
    } else if (!wanted && monitor_) {
        // Disconnect before the unref: another owner may keep the monitor alive, still holding
        // this pointer.
        g_signal_handler_disconnect(monitor_, handler_);
        g_object_unref(monitor_);
        monitor_ = nullptr;
        handler_ = 0;
    }
}

void GLibMemoryPressure::warn() {
    observers_.call();
    // What the observers let go of may sit in the allocator's free lists; return it now.
    malloc_trim(0);
}

} // namespace platform::linux_impl

#pragma once

#include <chrono>
#include <functional>
#include <glib.h>

namespace testing_support {

// Runs the default GLib main context on the test's thread until the condition holds or the
// time is up; whether it held.
inline bool pumpUntil(const std::function<bool()>& condition, double seconds = 10) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        // Wakes the loop at least every 10 ms, so the clock is checked even when idle.
        GSource* wake = g_timeout_source_new(10);
        g_source_set_callback(
            wake, [](gpointer) { return G_SOURCE_REMOVE; }, nullptr, nullptr);
        g_source_attach(wake, nullptr);
        g_main_context_iteration(nullptr, TRUE);
        g_source_destroy(wake);
        g_source_unref(wake);
    }
    return true;
}

// Runs the default GLib main context for this long.
inline void pumpFor(double seconds) {
    pumpUntil([] { return false; }, seconds);
}

} // namespace testing_support

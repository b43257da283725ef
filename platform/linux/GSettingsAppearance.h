#pragma once

#include "platform/Appearance.h"

#include <atomic>
#include <memory>

typedef struct _GSettingsBackend GSettingsBackend;

namespace platform::linux_impl {

// Reads GNOME's "enable-animations" key of org.gnome.desktop.interface: animations turned off
// means reduce motion. The value is cached and kept current by the key's change signal (delivered
// on the GLib main loop), so the per-frame read is one atomic load. Without the schema (another
// desktop), motion is never reduced.
class GSettingsAppearance : public Appearance {
public:
    GSettingsAppearance();
    // Reads the settings through the given backend instead of the desktop's (tests use a
    // memory backend).
    explicit GSettingsAppearance(GSettingsBackend* backend);
    ~GSettingsAppearance() override;
    GSettingsAppearance(const GSettingsAppearance&) = delete;
    GSettingsAppearance& operator=(const GSettingsAppearance&) = delete;

    bool reduceMotion() override { return reduceMotion_.load(std::memory_order_relaxed); }

private:
    struct Settings;
    std::unique_ptr<Settings> settings_;
    std::atomic<bool> reduceMotion_{false};
};

} // namespace platform::linux_impl

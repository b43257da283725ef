#pragma once

#include "platform/Observers.h"
#include "platform/Screens.h"
#include "platform/linux/AppleNotch.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

typedef struct _GdkDisplay GdkDisplay;
typedef struct _GdkMonitor GdkMonitor;

namespace platform::linux_impl {

struct ScreenSpace;

// The displays as GDK's monitors report them: geometry, work area (without the desktop's
// panels), refresh rate and scale, in screen and global display coordinates (see ScreenSpace).
// The built-in panel of an Apple laptop that shows its notch rows gets the notch (AppleNotch);
// every other display has none.
//
// Changes (a display added or removed; a geometry, scale or work-area change, the latter read
// from the root window's _NET_WORKAREA on X11, where GDK announces none) are gathered into one
// call on the main loop, so a burst of them places the panel once. Main thread only.
class GdkScreens : public Screens {
public:
    // `systemRoot` is where /sys and /proc are found ("/" but in tests).
    explicit GdkScreens(GdkDisplay* display, const std::filesystem::path& systemRoot = "/");
    ~GdkScreens() override;
    GdkScreens(const GdkScreens&) = delete;
    GdkScreens& operator=(const GdkScreens&) = delete;

    std::vector<Screen> screens() override;
    std::optional<Screen> mainScreen() override;
    Subscription observeChanges(std::function<void()> changed) override;

private:
    Screen describe(GdkMonitor* monitor, int index, const ScreenSpace& space) const;
    // The monitor that is the laptop's own panel: a built-in connector, else the only one.
    GdkMonitor* builtInMonitor() const;

    void watchMonitor(GdkMonitor* monitor);
    void forgetMonitor(GdkMonitor* monitor);
    void watchWorkArea();
    void scheduleChange();

    // The GLib and GDK callbacks.
    struct Callbacks;

    GdkDisplay* display_;
    std::optional<AppleNotch> notch_;
    Observers<> observers_;
    std::vector<GdkMonitor*> watched_; // each holds a reference
    bool filteringRoot_ = false;
    unsigned int idle_ = 0;
};

} // namespace platform::linux_impl

#pragma once

#include "platform/Rect.h"

#include <cstdint>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace platform {

// One on-screen window of any application, front to back.
struct WindowInfo {
    int layer = 0; // 0 normal windows; statusWindowLevel() the desktop's panels
    std::optional<double> alpha;
    std::optional<pid_t> ownerPid;
    std::optional<Rect> bounds; // global display coordinates (top-left origin, y down)
    friend bool operator==(const WindowInfo&, const WindowInfo&) = default;
};

// The window server's list of windows. Safe to call from any thread.
class WindowList {
public:
    virtual ~WindowList() = default;
    // Visible windows, frontmost first, without desktop backgrounds; absent when the list
    // cannot be read (or the desktop does not give it out).
    virtual std::optional<std::vector<WindowInfo>> onScreenWindows() = 0;
    virtual int statusWindowLevel() = 0;
    // A count that moves whenever the windows may have changed, so a caller that saw it before
    // a read knows the read still holds while it stays. Never waits for the window server;
    // absent when the list cannot tell (or cannot tell right now).
    virtual std::optional<std::uint64_t> changeCount() { return std::nullopt; }
    // Nobody will ask for a while: the list stops following changes until the next read, so
    // the window server keeps nothing waiting for it meanwhile.
    virtual void stopFollowingChanges() {}
};

} // namespace platform

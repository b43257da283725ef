#pragma once

#include <sys/types.h>

namespace platform::linux_impl {

// Asks the window manager to bring a process's window to the front: the EWMH
// _NET_ACTIVE_WINDOW request for the newest top-level window whose _NET_WM_PID is the process
// (sent as a pager would, which window managers honour without focus-stealing checks).
// Uses a connection of its own for the one request.
class X11WindowActivation {
public:
    // False without a display, without a window of the process, or when the request could
    // not be sent.
    static bool activate(pid_t pid);
};

} // namespace platform::linux_impl

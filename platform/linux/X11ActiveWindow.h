#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <sys/types.h>

struct xcb_connection_t;

namespace platform::linux_impl {

// The process that owns the focused window, from the window manager's _NET_ACTIVE_WINDOW and
// the window's _NET_WM_PID, asked again only when the server reports a new active window. Uses its
// own X connection (xcb reports errors per request, so no
// process-wide error handler is needed); without DISPLAY no connection is attempted.
class X11ActiveWindow {
public:
    X11ActiveWindow();
    ~X11ActiveWindow();
    X11ActiveWindow(const X11ActiveWindow&) = delete;
    X11ActiveWindow& operator=(const X11ActiveWindow&) = delete;

    // Absent without a display, without a focused window, or when the window names no process.
    std::optional<pid_t> activeProcess();

private:
    bool connect();
    void disconnect();
    // Reads the events that arrived without waiting; true when the active window changed.
    bool activeWindowChanged();

    std::mutex mutex_;
    xcb_connection_t* connection_ = nullptr;
    unsigned int root_ = 0;
    unsigned int activeWindowAtom_ = 0;
    unsigned int pidAtom_ = 0;
    // The last answer, good until the server reports a change of the active window.
    bool known_ = false;
    std::optional<pid_t> cached_;
    // A display that refused us is tried again only after a pause.
    double nextAttempt_ = 0;
};

} // namespace platform::linux_impl

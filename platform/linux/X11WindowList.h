#pragma once

#include "platform/WindowList.h"
#include "platform/linux/DisplayScale.h"
#include "platform/linux/XcbConnection.h"

#include <memory>
#include <mutex>

namespace platform::linux_impl {

// The window manager's client windows from _NET_CLIENT_LIST_STACKING, frontmost first, on a
// connection of its own. Only windows the user can see are listed: viewable and not minimised
// (_NET_WM_STATE_HIDDEN); desktop backgrounds are left out. Per window:
// - bounds: the client window's geometry in root coordinates (a full-screen window's geometry is
//   its monitor under a working window manager), in GDK pixels: the server's device pixels
//   divided by the desktop's scale, so they compare with the displays GDK reports;
// - ownerPid: _NET_WM_PID; alpha: _NET_WM_WINDOW_OPACITY (absent when not set);
// - layer: statusWindowLevel() for the desktop's panels (_NET_WM_WINDOW_TYPE_DOCK), else 0.
// Requests are pipelined, so a read costs two round trips however many windows there are, and
// only when the desktop changed: from a read until stopFollowingChanges(), the root window's
// property changes (the window manager's list, the active window) and its children's structure
// changes (a window mapped, unmapped, moved or resized, as going full screen does) are selected
// on the list's connection and drained on each call; with none since the last read, the last
// answer stands. Changes of a client's own properties that move no window (its opacity) wait for
// the next such event.
// Without an X display (Wayland, none at all) or without the window manager's list, the list
// is absent. Safe to call from any thread.
class X11WindowList : public WindowList {
public:
    // `scale` (may be null for a scale of 1) must outlive the list.
    explicit X11WindowList(const DisplayScale* scale = nullptr);
    ~X11WindowList() override;
    X11WindowList(const X11WindowList&) = delete;
    X11WindowList& operator=(const X11WindowList&) = delete;

    std::optional<std::vector<WindowInfo>> onScreenWindows() override;
    int statusWindowLevel() override { return 25; }
    // Absent before the first read, without a display, or while a read is running.
    std::optional<std::uint64_t> changeCount() override;
    void stopFollowingChanges() override;

private:
    struct Atoms;

    bool connect();
    // Drains the events that arrived; when there were any, the last answer goes and the count
    // of changes moves.
    void noteChanges();
    void selectChanges(bool follow);
    std::optional<std::vector<xcb_window_t>> stackingOrder();
    std::vector<WindowInfo> describe(const std::vector<xcb_window_t>& frontToBack);

    const DisplayScale* scale_;
    std::mutex mutex_;
    std::unique_ptr<XcbConnection> connection_;
    std::unique_ptr<Atoms> atoms_;
    // A display that refused us is tried again only after a pause.
    double nextAttempt_ = 0;
    // The last answer (absent ones included) and the scale it was read at, until the desktop
    // changes.
    std::optional<std::optional<std::vector<WindowInfo>>> known_;
    double knownScale_ = 1;
    std::uint64_t changes_ = 0;
    bool following_ = false;
};

} // namespace platform::linux_impl

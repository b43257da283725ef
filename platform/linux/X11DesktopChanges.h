#pragma once

#include "platform/Observers.h"
#include "platform/linux/XcbConnection.h"
#include "platform/linux/XcbEventSource.h"

#include <functional>
#include <memory>

namespace platform::linux_impl {

// The window manager's word that the active window (_NET_ACTIVE_WINDOW) or the shown workspace
// (_NET_CURRENT_DESKTOP) changed: PropertyNotify events of the root window, read on a connection
// of its own that a GLib source on the default main context watches, so nothing is polled. The
// events of one wake-up are coalesced: each kind of observer is told once. Without an X display
// (Wayland, none) nothing is ever reported. Main thread only.
class X11DesktopChanges {
public:
    X11DesktopChanges();
    ~X11DesktopChanges();
    X11DesktopChanges(const X11DesktopChanges&) = delete;
    X11DesktopChanges& operator=(const X11DesktopChanges&) = delete;

    Subscription observeActiveWindow(std::function<void()> changed);
    Subscription observeCurrentDesktop(std::function<void()> changed);
    // The root window is watched.
    bool watching() const { return events_ != nullptr; }

private:
    bool connect();
    void disconnect();
    void deliver(const XcbEventSource::Events& events);

    std::unique_ptr<XcbConnection> connection_;
    std::unique_ptr<XcbEventSource> events_; // declared after the connection it reads
    xcb_atom_t activeWindow_ = XCB_ATOM_NONE;
    xcb_atom_t currentDesktop_ = XCB_ATOM_NONE;
    Observers<> activeWindowObservers_;
    Observers<> currentDesktopObservers_;
};

} // namespace platform::linux_impl

/*
 * Turns property changes on the X root window into calls to two groups of observers. The
 * constructor makes the one attempt to connect: it opens the connection, looks up both atoms,
 * selects the events, and only then creates the source that feeds deliver(). If a step fails the
 * connection is dropped, and observers can still be added but are not called.
 */
#include "platform/linux/X11DesktopChanges.h"

namespace platform::linux_impl {

X11DesktopChanges::X11DesktopChanges() {
    connect();
}

X11DesktopChanges::~X11DesktopChanges() {
    disconnect();
}

Subscription X11DesktopChanges::observeActiveWindow(std::function<void()> changed) {
    return activeWindowObservers_.add(std::move(changed));
}

Subscription X11DesktopChanges::observeCurrentDesktop(std::function<void()> changed) {
    return currentDesktopObservers_.add(std::move(changed));
}

bool X11DesktopChanges::connect() {
    connection_ = XcbConnection::open();
    if (!connection_)
        return false;
    const auto atoms = connection_->atoms({"_NET_ACTIVE_WINDOW", "_NET_CURRENT_DESKTOP"});
    activeWindow_ = atoms[0];
    currentDesktop_ = atoms[1];
    if (activeWindow_ == XCB_ATOM_NONE || currentDesktop_ == XCB_ATOM_NONE) {
        connection_.reset();
        return false;
    }
    // Other clients may select the root window's property changes too: each gets its own.
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Waited for: a flush only hands the request to the socket, and a change another client
    // makes meanwhile could reach the server first and go unseen.
    XcbReply<xcb_generic_error_t> refused(xcb_request_check(
        connection_->get(),
        xcb_change_window_attributes_checked(connection_->get(), connection_->root(),
                                             XCB_CW_EVENT_MASK, &events)));
    // A null result means the server accepted the selection; an error object means it refused.
    if (refused) {
        connection_.reset();
        return false;
    }
    // Setting events_ comes last because watching() reports success by it.
    events_ = std::make_unique<XcbEventSource>(
        *connection_, "X11 desktop changes",
        [this](const XcbEventSource::Events& events) { deliver(events); },
        [this] { disconnect(); });
    return true;
}

void X11DesktopChanges::disconnect() {
    // The source reads from the connection, so it has to go first.
    events_.reset();
    connection_.reset();
}

void X11DesktopChanges::deliver(const XcbEventSource::Events& events) {
    // The flags collect the whole batch before anyone is called: three active window changes and
    // one workspace change give one call to each group, active window first.
    bool activeWindowChanged = false;
    bool currentDesktopChanged = false;
    for (const auto& event : events) {
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            continue;
        const auto atom = reinterpret_cast<const xcb_property_notify_event_t*>(event.get())->atom;
        activeWindowChanged |= atom == activeWindow_;
        currentDesktopChanged |= atom == currentDesktop_;
    }
    if (activeWindowChanged)
        activeWindowObservers_.call();
    if (currentDesktopChanged)
        currentDesktopObservers_.call();
}

} // namespace platform::linux_impl

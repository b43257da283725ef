#include "platform/linux/X11DesktopChanges.h"

#include <glib-unix.h>

namespace platform::linux_impl {

struct X11DesktopChanges::Callbacks {
    static gboolean readable(gint, GIOCondition, gpointer self) {
        return static_cast<X11DesktopChanges*>(self)->readable() ? G_SOURCE_CONTINUE
                                                                 : G_SOURCE_REMOVE;
    }
};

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
    xcb_change_window_attributes(connection_->get(), connection_->root(), XCB_CW_EVENT_MASK,
                                 &events);
    xcb_flush(connection_->get());
    sourceId_ =
        g_unix_fd_add(xcb_get_file_descriptor(connection_->get()),
                      GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), Callbacks::readable, this);
    return true;
}

void X11DesktopChanges::disconnect() {
    if (sourceId_)
        g_source_remove(sourceId_);
    sourceId_ = 0;
    connection_.reset();
}

bool X11DesktopChanges::readable() {
    if (dispatchEvents())
        return true;
    // The display went away: the source ends with this call.
    sourceId_ = 0;
    connection_.reset();
    return false;
}

bool X11DesktopChanges::dispatchEvents() {
    bool activeWindowChanged = false;
    bool currentDesktopChanged = false;
    while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(connection_->get())}) {
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            continue;
        const auto atom = reinterpret_cast<const xcb_property_notify_event_t*>(event.get())->atom;
        activeWindowChanged |= atom == activeWindow_;
        currentDesktopChanged |= atom == currentDesktop_;
    }
    const bool alive = !connection_->failed();
    if (activeWindowChanged)
        activeWindowObservers_.call();
    if (currentDesktopChanged)
        currentDesktopObservers_.call();
    return alive;
}

} // namespace platform::linux_impl

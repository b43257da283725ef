/*
 * Finds the process behind the focused X11 window in two reads: the active window from the root
 * window, then the process id from that window. activeProcess runs under the mutex, connects if
 * needed, drains pending events, and answers from cached_ while known_ holds. A refused or lost
 * display closes the connection and sets nextAttempt_, so calls in the next five seconds return
 * nothing without trying to connect.
 */
#include "platform/linux/X11ActiveWindow.h"

#include "platform/linux/LinuxClock.h"

#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace platform::linux_impl {

namespace {

constexpr double retryPause = 5.0;

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    // Made when missing, so a window manager that starts after us is still seen.
    auto cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_generic_error_t* error = nullptr;
    auto* reply = xcb_intern_atom_reply(connection, cookie, &error);
    std::free(error);
    if (!reply)
        return XCB_ATOM_NONE;
    xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

// The first 32-bit value of a window property of the given type.
std::optional<uint32_t> cardinalProperty(xcb_connection_t* connection, xcb_window_t window,
                                         xcb_atom_t property, xcb_atom_t type) {
    // The length of 1 counts 32-bit units, so at most four bytes of the value are sent.
    auto cookie = xcb_get_property(connection, 0, window, property, type, 0, 1);
    xcb_generic_error_t* error = nullptr;
    auto* reply = xcb_get_property_reply(connection, cookie, &error);
    std::free(error);
    if (!reply)
        return std::nullopt;
    std::optional<uint32_t> value;
    // A missing property comes back with format 0, and one of another type without value bytes.
    // Both give nothing rather than a zero.
    if (reply->format == 32 && xcb_get_property_value_length(reply) >= 4) {
        uint32_t word = 0;
        std::memcpy(&word, xcb_get_property_value(reply), sizeof word);
        value = word;
    }
    std::free(reply);
    return value;
}

} // namespace

X11ActiveWindow::X11ActiveWindow() = default;

X11ActiveWindow::~X11ActiveWindow() {
    disconnect();
}

bool X11ActiveWindow::connect() {
    if (connection_)
        return true;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display || monotonicSeconds() < nextAttempt_)
        return false;
    int screenNumber = 0;
    connection_ = xcb_connect(display, &screenNumber);
    // xcb_connect returns an object even when it fails, so the error has to be asked for, and the
    // failed object still has to be released through disconnect().
    if (xcb_connection_has_error(connection_)) {
        disconnect();
        nextAttempt_ = monotonicSeconds() + retryPause;
        return false;
    }
    auto iterator = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // A DISPLAY of ":0.1" gives screen number 1, so one step leads to the second screen's root.
    for (int i = 0; i < screenNumber && iterator.rem; ++i)
        xcb_screen_next(&iterator);
    root_ = iterator.data ? iterator.data->root : 0;
    activeWindowAtom_ = internAtom(connection_, "_NET_ACTIVE_WINDOW");
    pidAtom_ = internAtom(connection_, "_NET_WM_PID");
    if (!root_ || activeWindowAtom_ == XCB_ATOM_NONE || pidAtom_ == XCB_ATOM_NONE) {
        disconnect();
        nextAttempt_ = monotonicSeconds() + retryPause;
        return false;
    }
    // The server tells us when the active window changes, so an unchanged answer costs no
    // round trip (the media read asks every second).
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &events);
    xcb_flush(connection_);
    // Events are selected before the first read, so a change made between the two leaves an event
    // that ends the cached answer.
    known_ = false;
    return true;
}

bool X11ActiveWindow::activeWindowChanged() {
    bool changed = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        // The mask drops the bit that marks events sent by another client.
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
            reinterpret_cast<xcb_property_notify_event_t*>(event)->atom == activeWindowAtom_)
            changed = true;
        std::free(event);
    }
    return changed;
}

void X11ActiveWindow::disconnect() {
    if (connection_)
        xcb_disconnect(connection_);
    connection_ = nullptr;
}

std::optional<pid_t> X11ActiveWindow::activeProcess() {
    std::lock_guard guard(mutex_);
    if (!connect())
        return std::nullopt;
    if (activeWindowChanged())
        known_ = false;
    // An absent process is cached like a found one. On a failed connection the cache is passed
    // over, and the code below closes it.
    if (known_ && !xcb_connection_has_error(connection_))
        return cached_;
    auto window = cardinalProperty(connection_, root_, activeWindowAtom_, XCB_ATOM_WINDOW);
    std::optional<uint32_t> pid;
    if (window && *window != 0)
        pid = cardinalProperty(connection_, *window, pidAtom_, XCB_ATOM_CARDINAL);
    if (xcb_connection_has_error(connection_)) {
        // The display went away; try a new connection on a later call.
        disconnect();
        nextAttempt_ = monotonicSeconds() + retryPause;
        return std::nullopt;
    }
    known_ = true;
    cached_.reset();
    // Values above 2147483647 would turn negative as a pid_t, so they count as no process, as zero
    // does.
    if (pid && *pid != 0 && *pid <= static_cast<uint32_t>(INT32_MAX))
        cached_ = static_cast<pid_t>(*pid);
    return cached_;
}

} // namespace platform::linux_impl

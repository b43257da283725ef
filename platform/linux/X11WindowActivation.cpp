/*
 * Brings a process's window forward in one pass: open a connection, look up the atoms, find the
 * window by process id, and send a request to the root window. Any step that fails ends the pass
 * with false.
 */
#include "platform/linux/X11WindowActivation.h"

#include "platform/linux/XcbConnection.h"

#include <cstring>

namespace platform::linux_impl {

namespace {

// The source indication for requests from pagers and other tools acting for the user.
constexpr uint32_t sourcePager = 2;

std::optional<xcb_window_t> windowOf(XcbConnection& x, pid_t pid, xcb_atom_t clientList,
                                     xcb_atom_t wmPid) {
    const auto listReply = propertyReply(
        x.get(), xcb_get_property(x.get(), 0, x.root(), clientList, XCB_ATOM_WINDOW, 0, 4096));
    const auto windows = propertyWords(listReply.get());
    // All process id requests go out before the first reply is read, so fifty windows cost about
    // one wait instead of fifty. cookies[i] belongs to windows[i], which the loop below relies on.
    std::vector<xcb_get_property_cookie_t> cookies;
    cookies.reserve(windows.size());
    for (const auto window : windows)
        cookies.push_back(xcb_get_property(x.get(), 0, window, wmPid, XCB_ATOM_CARDINAL, 0, 1));
    std::optional<xcb_window_t> found;
    for (size_t index = 0; index < windows.size(); ++index) {
        const auto reply = propertyReply(x.get(), cookies[index]);
        const auto words = propertyWords(reply.get());
        // The list runs oldest first: the last match is the newest window.
        if (!words.empty() && static_cast<pid_t>(words.front()) == pid)
            found = windows[index];
    }
    return found;
}

} // namespace

bool X11WindowActivation::activate(pid_t pid) {
    if (pid <= 0)
        return false;
    const auto x = XcbConnection::open();
    if (!x)
        return false;
    const auto atoms = x->atoms({"_NET_CLIENT_LIST", "_NET_WM_PID", "_NET_ACTIVE_WINDOW"});
    if (atoms.size() != 3 || !atoms[0] || !atoms[1] || !atoms[2])
        return false;
    const auto window = windowOf(*x, pid, atoms[0], atoms[1]);
    if (!window)
        return false;
    xcb_client_message_event_t message;
    // Zeroing first leaves the data words that are not set below at 0 instead of stack contents.
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    // The window to raise is named inside the message, while the event itself is sent to the root
    // window, where the window manager listens.
    message.window = *window;
    message.type = atoms[2];
    message.data.data32[0] = sourcePager;
    message.data.data32[1] = XCB_CURRENT_TIME;
    const auto cookie = xcb_send_event_checked(x->get(), 0, x->root(),
                                               XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT |
                                                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                                               reinterpret_cast<const char*>(&message));
    // Waits for the server's verdict before the connection closes. True means the event was
    // accepted for sending, not that the window manager has raised the window.
    XcbReply<xcb_generic_error_t> error(xcb_request_check(x->get(), cookie));
    return !error && !x->failed();
}

} // namespace platform::linux_impl

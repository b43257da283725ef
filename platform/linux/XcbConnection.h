#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <xcb/xcb.h>

namespace platform::linux_impl {

// xcb replies and events are malloc'ed and freed by the caller.
struct XcbFree {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T> using XcbReply = std::unique_ptr<T, XcbFree>;

// One connection of our own to the X server of $DISPLAY, with the first screen's root window.
// xcb reports errors per request, so no process-wide error handler fights the toolkit's.
class XcbConnection {
public:
    // Absent without DISPLAY or when the server refuses the connection.
    static std::unique_ptr<XcbConnection> open();
    ~XcbConnection();
    XcbConnection(const XcbConnection&) = delete;
    XcbConnection& operator=(const XcbConnection&) = delete;

    xcb_connection_t* get() const { return connection_; }
    xcb_window_t root() const { return root_; }
    uint16_t rootHeight() const { return rootHeight_; }
    // The server went away (or broke the protocol); nothing more can be done on it.
    bool failed() const;

    // The atoms for the names, in order; made when missing, so a window manager that starts
    // after us is still seen. One round trip for all; XCB_ATOM_NONE (0) where it failed.
    std::vector<xcb_atom_t> atoms(const std::vector<std::string>& names);

private:
    XcbConnection(xcb_connection_t* connection, xcb_window_t root, uint16_t rootHeight);

    xcb_connection_t* connection_;
    xcb_window_t root_;
    uint16_t rootHeight_;
};

// The 32-bit values of a property reply (windows, atoms or cardinals); empty when the reply
// is missing or the property has another format.
std::vector<uint32_t> propertyWords(const xcb_get_property_reply_t* reply);

// The reply to a property request; absent after an error (a window that went away).
XcbReply<xcb_get_property_reply_t> propertyReply(xcb_connection_t* connection,
                                                 xcb_get_property_cookie_t cookie);

} // namespace platform::linux_impl

/*
 * Opens a connection to the X server named by $DISPLAY and wraps the xcb calls that wait for
 * replies. A connection that cannot be used is closed before `open` returns null, so an object
 * that exists owns a live handle and its destructor disconnects it. The reply helpers free the
 * error xcb hands back and turn a failure into an empty result, so callers check values, not
 * errors.
 */
#include "platform/linux/XcbConnection.h"

#include <cstring>

namespace platform::linux_impl {

std::unique_ptr<XcbConnection> XcbConnection::open() {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        return nullptr;
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(display, &screenNumber);
    // xcb_connect returns an object even when it fails, and that object has to be disconnected
    // too.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // The iterator can only step forward. With DISPLAY ":0.1" screenNumber is 1, so one step leads
    // to the second screen; a number past the end stops with rem at 0.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem || !screens.data) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return std::unique_ptr<XcbConnection>(
        new XcbConnection(connection, screens.data->root, screens.data->height_in_pixels));
}

XcbConnection::XcbConnection(xcb_connection_t* connection, xcb_window_t root, uint16_t rootHeight)
    : connection_(connection), root_(root), rootHeight_(rootHeight) {}

XcbConnection::~XcbConnection() {
    xcb_disconnect(connection_);
}

bool XcbConnection::failed() const {
    return xcb_connection_has_error(connection_) != 0;
}

std::vector<xcb_atom_t> XcbConnection::atoms(const std::vector<std::string>& names) {
    std::vector<xcb_intern_atom_cookie_t> cookies;
    for (const auto& name : names)
        cookies.push_back(
            xcb_intern_atom(connection_, 0, static_cast<uint16_t>(name.size()), name.data()));
    std::vector<xcb_atom_t> result;
    // Waiting starts after the last request is queued. A failed name still takes a slot, so
    // result[i] belongs to names[i].
    for (auto cookie : cookies) {
        xcb_generic_error_t* error = nullptr;
        XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection_, cookie, &error));
        std::free(error);
        result.push_back(reply ? reply->atom : XCB_ATOM_NONE);
    }
    return result;
}

std::vector<uint32_t> propertyWords(const xcb_get_property_reply_t* reply) {
    if (!reply || reply->format != 32)
        return {};
    // The length is in bytes: 12 bytes give 3 words.
    const auto count = static_cast<size_t>(xcb_get_property_value_length(reply)) / 4;
    std::vector<uint32_t> words(count);
    if (count)
        std::memcpy(words.data(), xcb_get_property_value(reply), count * 4);
    return words;
}

XcbReply<xcb_get_property_reply_t> propertyReply(xcb_connection_t* connection,
                                                 xcb_get_property_cookie_t cookie) {
    xcb_generic_error_t* error = nullptr;
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, &error));
    std::free(error);
    return reply;
}

} // namespace platform::linux_impl

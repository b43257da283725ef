/*
 * Turns a title and body into one asynchronous Notify call, with no reply handler, so the caller
 * never learns whether a bubble appeared.
 */
#include "platform/linux/FreedesktopNotifications.h"

#include <gio/gio.h>

namespace platform::linux_impl {

namespace {

// Both the bus name and the interface name in the call.
constexpr const char* serverName = "org.freedesktop.Notifications";
constexpr const char* serverPath = "/org/freedesktop/Notifications";
// The server decides how long a bubble stays.
constexpr gint32 serverChoosesTimeout = -1;
constexpr gint callTimeoutMilliseconds = 5000;

} // namespace

FreedesktopNotifications::FreedesktopNotifications(std::function<GDBusConnection*()> connection)
    : connection_(std::move(connection)) {}

void FreedesktopNotifications::post(const std::string& title, const std::string& body) {
    // Asked for again on every post and only borrowed: no reference is released here. An empty
    // function counts as no connection.
    GDBusConnection* connection = connection_ ? connection_() : nullptr;
    if (!connection)
        return;
    // Started only after the connection check: g_variant_new() consumes the builder, so a return
    // in between would leak it.
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string("noctavel"));
    g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(1));
    // The answer (the bubble's id, or an error when no server runs) changes nothing here.
    g_dbus_connection_call(
        connection, serverName, serverPath, serverName, "Notify",
        g_variant_new("(susssasa{sv}i)", "Noctavel", 0u, "noctavel", title.c_str(), body.c_str(),
                      nullptr, &hints, serverChoosesTimeout),
        nullptr, G_DBUS_CALL_FLAGS_NONE, callTimeoutMilliseconds, nullptr, nullptr, nullptr);
}

} // namespace platform::linux_impl

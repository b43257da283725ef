/*
 * Finds the session bus address, first in DBUS_SESSION_BUS_ADDRESS and then as a socket under
 * XDG_RUNTIME_DIR, and opens a client connection to an address so found.
 */
#include "platform/linux/BusConnection.h"

#include <cstdlib>
#include <filesystem>

namespace platform::linux_impl {

std::string sessionBusAddress() {
    const char* named = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (named && *named)
        return named;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) {
        // The overload with an error code makes a failed lookup count as no socket instead of
        // throwing.
        std::error_code ignored;
        const auto socket = std::filesystem::path(runtime) / "bus";
        if (std::filesystem::exists(socket, ignored))
            return "unix:path=" + socket.string();
    }
    return {};
}

ObjectPtr<GDBusConnection> connectToBus(const std::string& address, GCancellable* cancellable) {
    if (address.empty())
        return nullptr;
    // No GError is requested, so a refused or cancelled connect shows only as null.
    ObjectPtr<GDBusConnection> connection(g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, cancellable, nullptr));
    if (connection)
        g_dbus_connection_set_exit_on_close(connection.get(), FALSE);
    return connection;
}

} // namespace platform::linux_impl

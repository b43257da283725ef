/*
 * Opens the accessibility bus on demand and sends blocking method calls over it. A call takes its
 * own reference from connection(), which holds the mutex while it drops a closed connection, looks
 * up the address and reconnects; the mutex is free again before the call itself goes out. Failures
 * surface as an empty Reply, so callers test one thing.
 */
#include "platform/linux/AtspiBus.h"

#include "platform/linux/BusConnection.h"

#include <cstdlib>

namespace platform::linux_impl {

namespace {

// A desktop without the bus is asked again after this pause, not on every read.
constexpr auto retryPause = std::chrono::seconds(3);
constexpr int addressTimeoutMilliseconds = 1000;

using ConnectionHandle = ObjectPtr<GDBusConnection>;

} // namespace

AtspiBus::AtspiBus(std::string address) : fixedAddress_(std::move(address)) {}

AtspiBus::~AtspiBus() {
    if (connection_) {
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
    }
}

std::string AtspiBus::findAddress() const {
    if (!fixedAddress_.empty())
        return fixedAddress_;
    const char* named = std::getenv("AT_SPI_BUS_ADDRESS");
    if (named && *named)
        return named;
    auto session = connectToBus(sessionBusAddress());
    if (!session)
        return {};
    Reply reply(g_dbus_connection_call_sync(session.get(), "org.a11y.Bus", "/org/a11y/bus",
                                            "org.a11y.Bus", "GetAddress", nullptr,
                                            G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE,
                                            addressTimeoutMilliseconds, nullptr, nullptr));
    g_dbus_connection_close_sync(session.get(), nullptr, nullptr);
    if (!reply)
        return {};
    const char* address = nullptr;
    // "&s" borrows the string from the reply; the return copies it before the reply is freed.
    g_variant_get(reply.get(), "(&s)", &address);
    return address ? address : "";
}

GDBusConnection* AtspiBus::connection() {
    std::lock_guard lock(mutex_);
    if (connection_ && g_dbus_connection_is_closed(connection_)) {
        g_object_unref(connection_);
        connection_ = nullptr;
    }
    if (!connection_ && std::chrono::steady_clock::now() >= nextAttempt_) {
        // Connecting happens under the mutex, so other callers wait here instead of opening a
        // second connection.
        connection_ = connectToBus(findAddress()).release();
        if (!connection_)
            nextAttempt_ = std::chrono::steady_clock::now() + retryPause;
    }
    // The caller's own reference keeps the object alive if another thread meanwhile finds it
    // closed and drops the member's.
    return connection_ ? static_cast<GDBusConnection*>(g_object_ref(connection_)) : nullptr;
}

AtspiBus::Reply AtspiBus::call(const std::string& destination, const std::string& path,
                               const char* interface, const char* method, GVariant* parameters,
                               const char* replyType, int timeoutMilliseconds) {
    // A floating parameter tuple is ours to free, also when nothing is sent.
    Reply ownedParameters(parameters ? g_variant_ref_sink(parameters) : nullptr);
    ConnectionHandle bus(connection());
    // GLib treats a malformed path or name as a programming error, so such strings end here as an
    // empty reply.
    if (!bus || !g_variant_is_object_path(path.c_str()) || !g_dbus_is_name(destination.c_str()))
        return nullptr;
    // Counted before the answer, so calls that fail or time out count too.
    roundTrips_.fetch_add(1, std::memory_order_relaxed);
    return Reply(g_dbus_connection_call_sync(
        bus.get(), destination.c_str(), path.c_str(), interface, method, ownedParameters.get(),
        replyType ? G_VARIANT_TYPE(replyType) : nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
        timeoutMilliseconds, nullptr, nullptr));
}

bool AtspiBus::reachable() {
    ConnectionHandle bus(connection());
    return bus != nullptr;
}

} // namespace platform::linux_impl

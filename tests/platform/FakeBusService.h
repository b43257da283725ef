/*
 * Opens a client connection of its own to a bus, registers the interfaces described by an XML
 * text, and routes incoming requests to callbacks the test can replace at any time. The object is
 * usable only when connected() is true, and calling serve() before own() lets clients find the
 * objects in place as soon as the name appears. The static handlers get the instance back through
 * the user data pointer and count requests in a map the test reads. They run while the main
 * context is iterated, so a test that blocks it gets no answers.
 */
#pragma once

// A D-Bus service played by the test: it owns names on a bus and answers method calls and
// property reads on its objects with what the test tells it, on the default main context.

#include <functional>
#include <gio/gio.h>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

class FakeBusService {
public:
    // Answers a call: a reply tuple, or nullptr for an error.
    using Method = std::function<GVariant*(const std::string& interface, GVariant* parameters)>;

    // Errors are dropped here: a bad address or bad XML leaves the matching pointer null, and
    // connected() reports it. The message bus flag makes GDBus say Hello to the bus, without which
    // no name could be requested.
    FakeBusService(const std::string& address, const std::string& introspection) {
        connection_ = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        node_ = g_dbus_node_info_new_for_xml(introspection.c_str(), nullptr);
    }
    // The registrations hold a bare pointer to this object, so they go first, while the connection
    // is still there to take them back.
    ~FakeBusService() {
        for (guint id : registrations_)
            g_dbus_connection_unregister_object(connection_, id);
        if (connection_) {
            g_dbus_connection_close_sync(connection_, nullptr, nullptr);
            g_object_unref(connection_);
        }
        if (node_)
            g_dbus_node_info_unref(node_);
    }
    // A copy would close the same connection twice, and the registered handlers would still point
    // at the first object.
    FakeBusService(const FakeBusService&) = delete;
    FakeBusService& operator=(const FakeBusService&) = delete;

    bool connected() const { return connection_ && node_; }

    // Waits for the bus to answer, so the request has been handled when this returns. Flag 4 makes
    // the bus refuse a name that is taken instead of putting this connection in a queue for it.
    void own(const char* name) {
        GVariant* reply = g_dbus_connection_call_sync(
            connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", name, 4u /* do not queue */), nullptr,
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (reply)
            g_variant_unref(reply);
    }

    // Lets a test show a service leaving the bus while its connection and objects stay up; own()
    // can take the name again.
    void release(const char* name) {
        GVariant* reply = g_dbus_connection_call_sync(
            connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "ReleaseName", g_variant_new("(s)", name), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
            nullptr);
        if (reply)
            g_variant_unref(reply);
    }

    // Serves every interface of the introspection data at the path.
    void serve(const char* path) {
        static const GDBusInterfaceVTable vtable{
            handleCall, handleGetProperty, handleSetProperty, {}};
        // The interface array ends with a null pointer. Each registration returns an id, kept for
        // the destructor.
        for (GDBusInterfaceInfo** interface = node_->interfaces; *interface; ++interface)
            registrations_.push_back(g_dbus_connection_register_object(
                connection_, path, *interface, &vtable, this, nullptr, nullptr));
    }

    // Broadcasts, since no destination is named. A floating parameters variant is consumed by the
    // call. The flush pushes the signal out of the send queue before returning.
    void emit(const char* path, const char* interface, const char* signal, GVariant* parameters) {
        g_dbus_connection_emit_signal(connection_, nullptr, path, interface, signal, parameters,
                                      nullptr);
        g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
    }

    std::map<std::string, Method> methods; // by method name
    // A property's value (a new variant), or nullptr when there is no such property.
    std::function<GVariant*(const std::string& name)> property = [](const std::string&) {
        return static_cast<GVariant*>(nullptr);
    };
    // Takes a property written by a client; false refuses it.
    std::function<bool(const std::string& name, GVariant* value)> setProperty =
        [](const std::string&, GVariant*) { return false; };
    std::map<std::string, int> calls; // method or property name → times asked

private:
    static void handleCall(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                           const gchar* method, GVariant* parameters,
                           GDBusMethodInvocation* invocation, gpointer data) {
        auto& self = *static_cast<FakeBusService*>(data);
        // Counted before the lookup, so a refused call counts too. Methods and properties share
        // one map: a method and a property of the same name add to the same number.
        ++self.calls[method];
        auto found = self.methods.find(method);
        GVariant* reply =
            found == self.methods.end() ? nullptr : found->second(interface, parameters);
        // Each branch answers the invocation exactly once and thereby gives it up; a client would
        // otherwise wait until its timeout.
        if (reply)
            g_dbus_method_invocation_return_value(invocation, reply);
        else
            g_dbus_method_invocation_return_dbus_error(
                invocation, "org.freedesktop.DBus.Error.Failed", "refused by the test");
    }
    static GVariant* handleGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                       const gchar* property, GError** error, gpointer data) {
        auto& self = *static_cast<FakeBusService*>(data);
        ++self.calls[property];
        GVariant* value = self.property(property);
        // GDBus expects an error to be set whenever a getter returns null.
        if (!value)
            g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no %s", property);
        return value;
    }

    static gboolean handleSetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                      const gchar* property, GVariant* value, GError** error,
                                      gpointer data) {
        // Writes are not added to calls; a test that wants to count them does so in its
        // setProperty.
        auto& self = *static_cast<FakeBusService*>(data);
        if (self.setProperty(property, value))
            return TRUE;
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_PROPERTY_READ_ONLY, "no %s", property);
        return FALSE;
    }

    GDBusConnection* connection_ = nullptr;
    GDBusNodeInfo* node_ = nullptr;
    std::vector<guint> registrations_;
};

} // namespace testing_support

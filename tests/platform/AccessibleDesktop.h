#pragma once

// A desktop whose applications publish their interfaces: a private session bus, Xvfb, and the
// accessibility bus launched on them (at-spi-bus-launcher), plus the small GTK window the
// tests read (tests/fixtures/accessibility/window.py). This process is pointed at the private
// session bus, so the code under test finds the accessibility bus the way it does on a desktop.

#include "tests/platform/DesktopTestSupport.h"

#include <fstream>
#include <gio/gio.h>
#include <memory>
#include <sstream>

namespace testing_support {

class AccessibleDesktop {
public:
    static constexpr const char* launcherPath = "/usr/libexec/at-spi-bus-launcher";

    // Empty when every program the desktop needs is installed; else what to install.
    static std::string missing() {
        if (!DesktopXServer::binary())
            return "Xvfb (Debian xvfb) is needed";
        if (!PrivateSessionBus::binary())
            return "dbus-daemon (Debian dbus) is needed";
        if (::access(launcherPath, X_OK) != 0)
            return "at-spi-bus-launcher (Debian at-spi2-core) is needed";
        if (!findProgram("python3") || !pythonHasGtk())
            return "Python with GTK 3 (Debian python3-gi, gir1.2-gtk-3.0) is needed";
        return {};
    }

    AccessibleDesktop() {
        if (!bus_.ready() || !display_.ready())
            return;
        std::filesystem::create_directories(runtime_.path() / "runtime");
        std::filesystem::permissions(runtime_.path() / "runtime",
                                     std::filesystem::perms::owner_all);
        launcher_.emplace(std::vector<std::string>{launcherPath, "--launch-immediately"},
                          environment());
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus_.address().c_str(), 1);
        ::unsetenv("AT_SPI_BUS_ADDRESS");
        ready_ = eventually([this] { return !accessibilityBusAddress().empty(); });
    }

    bool ready() const { return ready_; }
    std::string sessionAddress() const { return bus_.address(); }

    // What programs on this desktop see.
    std::map<std::string, std::string> environment() const {
        return {{"DISPLAY", display_.display()},
                {"DBUS_SESSION_BUS_ADDRESS", bus_.address()},
                {"XDG_RUNTIME_DIR", (runtime_.path() / "runtime").string()},
                // The launcher keeps the accessibility switch in the desktop's settings: keep
                // it in memory, off the user's own.
                {"GSETTINGS_BACKEND", "memory"},
                {"AT_SPI_BUS_ADDRESS", ""},
                {"NO_AT_BRIDGE", ""},
                {"GTK_A11Y", ""}};
    }

    // A switch of the session's accessibility status ("IsEnabled", "ScreenReaderEnabled").
    std::optional<bool> status(const char* name) const {
        auto reply = sessionCall("org.freedesktop.DBus.Properties", "Get",
                                 g_variant_new("(ss)", "org.a11y.Status", name), "(v)");
        if (!reply)
            return std::nullopt;
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        std::optional<bool> result;
        if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN))
            result = g_variant_get_boolean(value);
        g_variant_unref(value);
        g_variant_unref(reply);
        return result;
    }

    // The address the session bus's accessibility service names; empty until it runs.
    std::string accessibilityBusAddress() const {
        GVariant* reply = sessionCall("org.a11y.Bus", "GetAddress", nullptr, "(s)");
        std::string address;
        if (reply) {
            const char* text = nullptr;
            g_variant_get(reply, "(&s)", &text);
            address = text;
            g_variant_unref(reply);
        }
        return address;
    }

    // A call on the accessibility service of the session bus; its reply or nullptr.
    GVariant* sessionCall(const char* interface, const char* method, GVariant* parameters,
                          const char* replyType) const {
        GDBusConnection* session = g_dbus_connection_new_for_address_sync(
            bus_.address().c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        if (!session) {
            if (parameters)
                g_variant_unref(g_variant_ref_sink(parameters));
            return nullptr;
        }
        GVariant* reply = g_dbus_connection_call_sync(
            session, "org.a11y.Bus", "/org/a11y/bus", interface, method, parameters,
            G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NO_AUTO_START, 1000, nullptr, nullptr);
        g_dbus_connection_close_sync(session, nullptr, nullptr);
        g_object_unref(session);
        return reply;
    }

    // The test window with that title; pressing its button appends "pressed" to `events`.
    std::unique_ptr<ChildProcess>
    startWindow(const std::string& title, const std::filesystem::path& events, bool churn = false) {
        std::vector<std::string> command{*findProgram("python3"),
                                         std::string(NOCTAVEL_FIXTURES_DIR) +
                                             "/accessibility/window.py",
                                         title, events.string()};
        if (churn)
            command.push_back("--churn");
        return std::make_unique<ChildProcess>(command, environment());
    }

    static int lines(const std::filesystem::path& file, const std::string& line) {
        std::ifstream input(file);
        int count = 0;
        for (std::string read; std::getline(input, read);)
            count += read == line;
        return count;
    }

private:
    static bool pythonHasGtk() {
        ChildProcess probe(
            {*findProgram("python3"), "-c", "import gi; gi.require_version('Gtk', '3.0')"});
        return waitForExit(probe.pid(), 20) == 0;
    }

    TemporaryDirectory runtime_;
    PrivateSessionBus bus_;
    DesktopXServer display_;
    std::optional<ChildProcess> launcher_;
    bool ready_ = false;
};

} // namespace testing_support

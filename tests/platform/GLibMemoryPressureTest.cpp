// Memory pressure through GIO's memory monitor, with a stand-in low-memory-monitor on a private
// system bus: warnings reach the observers while anyone observes, and nobody after.
#include "platform/linux/GLibMemoryPressure.h"

#include "platform/Fd.h"
#include "tests/platform/FakeBusService.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/MainContextPump.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

using platform::linux_impl::GLibMemoryPressure;
using namespace testing_support;

namespace {

constexpr const char* monitorPath = "/org/freedesktop/LowMemoryMonitor";
constexpr const char* monitorInterface = "org.freedesktop.LowMemoryMonitor";
constexpr const char* monitorIntrospection = R"(<node>
  <interface name="org.freedesktop.LowMemoryMonitor">
    <signal name="LowMemoryWarning"><arg type="y"/></signal>
  </interface>
</node>)";

bool accepting(const std::filesystem::path& socket) {
    platform::Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    socket.string().copy(address.sun_path, sizeof address.sun_path - 1);
    return fd && ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

// GIO's monitor is one per process, bound to the system bus it first found: one test makes it.
TEST(GLibMemoryPressure, WarningsReachTheObserversWhileTheyObserve) {
    const auto daemon = findProgram("dbus-daemon");
    if (!daemon)
        GTEST_SKIP() << "dbus-daemon (Debian dbus-daemon) is needed";
    TemporaryDirectory directory;
    const auto socket = directory.path() / "system";
    ChildProcess bus({*daemon, "--session", "--nofork", "--nopidfile",
                      "--address=unix:path=" + socket.string()});
    ASSERT_TRUE(eventually([&] { return accepting(socket); }));
    const std::string address = "unix:path=" + socket.string();
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
    ::setenv("GIO_USE_MEMORY_MONITOR", "dbus", 1);
    // GLib ends the process when its shared system connection closes; this bus goes with the
    // test, so the connection is told to stay quiet.
    GDBusConnection* system = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
    ASSERT_TRUE(system);
    g_dbus_connection_set_exit_on_close(system, FALSE);

    FakeBusService lowMemoryMonitor(address, monitorIntrospection);
    ASSERT_TRUE(lowMemoryMonitor.connected());
    lowMemoryMonitor.serve(monitorPath);
    lowMemoryMonitor.own(monitorInterface);
    const auto warn = [&] {
        lowMemoryMonitor.emit(monitorPath, monitorInterface, "LowMemoryWarning",
                              g_variant_new("(y)", guint8{50}));
    };

    GLibMemoryPressure pressure;
    int warnings = 0;
    auto subscription = pressure.observe([&] { ++warnings; });
    // The monitor finds the service on its own time: warn until one arrives.
    EXPECT_TRUE(pumpUntil([&] {
        warn();
        pumpFor(0.05);
        return warnings > 0;
    }));

    subscription.reset();
    const int heard = warnings;
    warn();
    pumpFor(0.3);
    EXPECT_EQ(warnings, heard) << "a warning reached an ended subscription";

    ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    ::unsetenv("GIO_USE_MEMORY_MONITOR");
    g_object_unref(system);
}

} // namespace

// Notifications to the desktop's notification server, played by the test on a private bus.
#include "platform/linux/FreedesktopNotifications.h"

#include "platform/linux/BusConnection.h"
#include "tests/platform/FakeBusService.h"
#include "tests/support/MainContextPump.h"
#include "tests/support/PrivateSessionBus.h"

#include <gtest/gtest.h>

using namespace testing_support;
using platform::linux_impl::FreedesktopNotifications;

namespace {

// Read in order, the in arguments make (susssasa{sv}i), which the format string in the handler
// below has to match; the one out argument is the u that the handler returns.
const char* serverInterface = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
  </interface>
</node>)";

TEST(FreedesktopNotifications, TheServerGetsTheTitleAndBodyAndNoServerIsNoTrouble) {
    if (!PrivateSessionBus::binary())
        GTEST_SKIP() << "dbus-daemon is needed";
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.ready());
    auto connection = platform::linux_impl::connectToBus(bus.address());
    ASSERT_TRUE(connection);
    // The callback lends a raw pointer that connection goes on owning, so connection is declared
    // first and outlives notifications.
    FreedesktopNotifications notifications([&] { return connection.get(); });

    // Nobody serves notifications yet: the message is dropped, nothing waits.
    notifications.post("Tea", "Timer finished");
    // If this message were kept until a server appeared, Tea would turn up in received, and the
    // comparison of the whole list below would fail.
    pumpFor(0.2);

    FakeBusService server(bus.address(), serverInterface);
    ASSERT_TRUE(server.connected());
    std::vector<std::string> received;
    server.methods["Notify"] = [&](const std::string&, GVariant* parameters) {
        const char *application = nullptr, *icon = nullptr, *title = nullptr, *body = nullptr;
        guint32 replaces = 0;
        gint32 timeout = 0;
        // The & forms borrow their strings from parameters, so the handler copies them into
        // received before it returns. The array and the dictionary are passed over with nullptr.
        g_variant_get(parameters, "(&su&s&s&s@as@a{sv}i)", &application, &replaces, &icon, &title,
                      &body, nullptr, nullptr, &timeout);
        received.push_back(std::string(application) + "|" + icon + "|" + title + "|" + body);
        return g_variant_new("(u)", 7u);
    };
    // The object is served before the name is owned, so whoever finds the name also finds Notify
    // behind it.
    server.serve("/org/freedesktop/Notifications");
    server.own("org.freedesktop.Notifications");

    notifications.post("Eggs", "Timer finished");
    EXPECT_TRUE(pumpUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received, (std::vector<std::string>{"Noctavel|noctavel|Eggs|Timer finished"}));

    FreedesktopNotifications withoutBus([] { return static_cast<GDBusConnection*>(nullptr); });
    withoutBus.post("Tea", "Timer finished"); // without a bus, nothing happens
}

} // namespace

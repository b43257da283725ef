/*
 * Tests how LinuxSessionLock merges logind on the system bus and two screen savers on the session
 * bus into one locked state. The fixture starts a daemon for each bus and exports the addresses,
 * which has to happen before a lock is built. Fakes put the sources on those buses, Observed
 * records the verdicts, and the tests run the main loop until the fakes' call counters or the
 * recorded changes show that the lock has got far enough. Changing a source before that point
 * would mix start-up answers with signals.
 */
#include "platform/linux/LinuxSessionLock.h"

#include "platform/Fd.h"
#include "tests/platform/FakeBusService.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/MainContextPump.h"
#include "tests/support/TemporaryDirectory.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

using platform::Fd;
using platform::linux_impl::LinuxSessionLock;
using namespace testing_support;

namespace {

constexpr const char* sessionPath = "/org/freedesktop/login1/session/_31";

constexpr const char* logindInterfaces = R"(<node>
  <interface name="org.freedesktop.login1.Manager">
    <method name="GetSessionByPID"><arg type="u" direction="in"/><arg type="o" direction="out"/></method>
    <method name="GetSession"><arg type="s" direction="in"/><arg type="o" direction="out"/></method>
  </interface>
  <interface name="org.freedesktop.login1.Session">
    <property name="Id" type="s" access="read"/>
    <property name="LockedHint" type="b" access="read"/>
  </interface>
</node>)";

constexpr const char* screenSaverInterfaces = R"(<node>
  <interface name="org.gnome.ScreenSaver">
    <method name="GetActive"><arg type="b" direction="out"/></method>
    <signal name="ActiveChanged"><arg type="b"/></signal>
  </interface>
  <interface name="org.freedesktop.ScreenSaver">
    <method name="GetActive"><arg type="b" direction="out"/></method>
    <signal name="ActiveChanged"><arg type="b"/></signal>
  </interface>
</node>)";

// logind with one session, "1", whose LockedHint the test sets.
class FakeLogind {
public:
    // With findsProcesses false, GetSessionByPID has no session to give, as for a process that
    // runs outside of one, and the lock has to find the session another way.
    FakeLogind(const std::string& address, bool findsProcesses)
        : service(address, logindInterfaces) {
        service.methods["GetSessionByPID"] = [findsProcesses](const std::string&, GVariant*) {
            return findsProcesses ? g_variant_new("(o)", sessionPath) : nullptr;
        };
        service.methods["GetSession"] = [](const std::string&, GVariant* parameters) {
            const gchar* id = nullptr;
            // The "&s" format borrows the string from the parameters, so id must not be used after
            // them.
            g_variant_get(parameters, "(&s)", &id);
            return std::string(id) == "1" ? g_variant_new("(o)", sessionPath) : nullptr;
        };
        // The hint is looked up when it is asked for, so a test can set locked before the lock
        // exists and have it found at start without a signal.
        service.property = [this](const std::string& name) -> GVariant* {
            if (name == "Id")
                return g_variant_new_string("1");
            if (name == "LockedHint")
                return g_variant_new_boolean(locked);
            return nullptr;
        };
        EXPECT_TRUE(service.connected()) << "the fake logind could not join the bus";
        service.serve("/org/freedesktop/login1");
        service.serve(sessionPath);
        // Answers with the same properties as the real path: a client that reads Id here gets "1",
        // which GetSession turns into sessionPath.
        service.serve("/org/freedesktop/login1/session/auto");
        // The name comes last, so that whoever sees it appear finds the objects already in place.
        service.own("org.freedesktop.login1");
    }

    // Sets the hint and announces it, also when it did not change (logind may repeat itself).
    void setLocked(bool value) {
        // Stored before the signal goes out, so that a client which reads the hint in response
        // gets the announced value.
        locked = value;
        GVariantBuilder changed;
        g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&changed, "{sv}", "LockedHint", g_variant_new_boolean(value));
        // g_variant_new consumes the builder, and the null pointer stands for an empty list of
        // invalidated properties.
        service.emit(
            sessionPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
            g_variant_new("(sa{sv}as)", "org.freedesktop.login1.Session", &changed, nullptr));
    }

    // Its counters, kept by method or property name, tell the tests which questions the lock has
    // asked.
    FakeBusService service;
    bool locked = false;
};

// GNOME's screen saver and the freedesktop one (at its short path only, like older KDE) on one
// connection, so their signals arrive in the order sent.
class FakeScreenSavers {
public:
    explicit FakeScreenSavers(const std::string& address)
        : service(address, screenSaverInterfaces) {
        // One handler serves both interfaces and picks the flag by interface name. The calls are
        // counted together under "GetActive", which is why the tests wait for a count of 2: one
        // question to each screen saver.
        service.methods["GetActive"] = [this](const std::string& interface, GVariant*) {
            return g_variant_new("(b)", interface == "org.gnome.ScreenSaver" ? gnomeActive
                                                                             : freedesktopActive);
        };
        EXPECT_TRUE(service.connected()) << "the fake screen savers could not join the bus";
        service.serve("/org/gnome/ScreenSaver");
        service.serve("/ScreenSaver");
        service.own("org.gnome.ScreenSaver");
        service.own("org.freedesktop.ScreenSaver");
    }
    void setGnome(bool active) {
        gnomeActive = active;
        service.emit("/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", "ActiveChanged",
                     g_variant_new("(b)", active));
    }
    // Leaves the bus and comes back, and waits until the lock asks again: by then it has handled
    // everything sent before.
    void reappear() {
        // Read before the name is released, so that the question caused by the return is sure to
        // raise the count above it.
        const int asked = service.calls["GetActive"];
        service.release("org.gnome.ScreenSaver");
        service.own("org.gnome.ScreenSaver");
        EXPECT_TRUE(pumpUntil([&] { return service.calls["GetActive"] > asked; }));
    }
    void setFreedesktop(bool active) {
        freedesktopActive = active;
        service.emit("/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged",
                     g_variant_new("(b)", active));
    }

    FakeBusService service;
    // What GetActive answers. Set directly, a flag is a state found at start; the setters also
    // send the signal.
    bool gnomeActive = false;
    bool freedesktopActive = false;
};

// A private system bus and a private session bus, each a dbus-daemon of its own.
class LinuxSessionLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        daemon = findProgram("dbus-daemon");
        if (!daemon)
            GTEST_SKIP() << "dbus-daemon (Debian dbus-daemon) is needed";
        // The order matters: the session bus is started last, and a test that kills it takes it
        // from the back of daemons.
        systemBus = startBus("system");
        sessionBus = startBus("session");
        ASSERT_FALSE(systemBus.empty());
        ASSERT_FALSE(sessionBus.empty());
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", systemBus.c_str(), 1);
        ::setenv("DBUS_SESSION_BUS_ADDRESS", sessionBus.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        // Handles what is still queued in the default main context, so that it does not run in the
        // middle of the next test.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }

    // Gives the address of a new daemon, or an empty string if it does not accept connections in
    // time, which SetUp turns into a failure.
    std::string startBus(const std::string& name) {
        const auto socket = directory.path() / name;
        // Both daemons use the session configuration. What makes one of them the system bus is
        // only the environment variable that carries its address.
        daemons.push_back(std::make_unique<ChildProcess>(
            std::vector<std::string>{*daemon, "--session", "--nofork", "--nopidfile",
                                     "--address=unix:path=" + socket.string()}));
        // The socket file appears before the daemon listens on it: wait until it answers.
        if (!eventually([&] { return accepting(socket); }))
            return {};
        return "unix:path=" + socket.string();
    }

    // A bare connect is enough to tell whether the daemon listens; nothing is sent.
    static bool accepting(const std::filesystem::path& socket) {
        Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The structure starts zeroed and the copy leaves its last path byte alone, so the path
        // stays terminated.
        socket.string().copy(address.sun_path, sizeof address.sun_path - 1);
        return fd &&
               ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }

    // Observes the lock from its start.
    struct Observed {
        // Members are destroyed in reverse order, so the subscription ends before the list that
        // its callback fills and before the lock itself.
        std::unique_ptr<LinuxSessionLock> lock = std::make_unique<LinuxSessionLock>();
        std::vector<bool> changes;
        // The callback keeps a pointer to this object, so an Observed must stay where it was
        // built.
        platform::Subscription subscription =
            lock->observe([this](bool locked) { changes.push_back(locked); });
    };

    // Declared before daemons, so the directory with the sockets outlives the processes that use
    // them.
    TemporaryDirectory directory;
    std::optional<std::string> daemon;
    std::vector<std::unique_ptr<ChildProcess>> daemons;
    std::string systemBus;
    std::string sessionBus;
};

// Whether the process is in a session or not (applications started by the user's service
// manager are not), the user's session is followed.
TEST_F(LinuxSessionLockTest, ALockedSessionIsReportedAtStart) {
    for (bool findsProcess : {true, false}) {
        SCOPED_TRACE(findsProcess ? "session of the process" : "display session");
        FakeLogind logind(systemBus, findsProcess);
        // No signal is sent, so the lock can learn this only by reading the hint.
        logind.locked = true;
        Observed observed;
        // No screen saver is on the session bus here, and the limitations must still become empty:
        // a missing screen saver does not count as one.
        ASSERT_TRUE(pumpUntil([&] {
            return !observed.changes.empty() && observed.lock->limitations().empty();
        })) << testing::PrintToString(observed.lock->limitations());
        EXPECT_TRUE(observed.lock->locked());
        EXPECT_EQ(observed.changes, std::vector<bool>{true});
    }
}

TEST_F(LinuxSessionLockTest, EachChangeIsReportedOnce) {
    FakeLogind logind(systemBus, true);
    FakeScreenSavers screenSavers(sessionBus);
    Observed observed;
    // Following the session once the hint was read; the screen savers once asked.
    ASSERT_TRUE(pumpUntil([&] {
        return logind.service.calls["LockedHint"] == 1 &&
               screenSavers.service.calls["GetActive"] >= 2;
    }));

    logind.setLocked(true);
    ASSERT_TRUE(pumpUntil([&] { return observed.changes.size() == 1; }));
    EXPECT_TRUE(observed.lock->locked());
    logind.setLocked(true); // a repeat
    // Sent right behind the repeat on the same connection. Were the repeat reported, the second
    // change would be true and the list would no longer alternate.
    logind.setLocked(false);
    ASSERT_TRUE(pumpUntil([&] { return observed.changes.size() == 2; }));
    EXPECT_FALSE(observed.lock->locked());

    screenSavers.setGnome(true);
    screenSavers.setGnome(true);
    screenSavers.setGnome(false);
    ASSERT_TRUE(pumpUntil([&] { return observed.changes.size() == 4; }));
    EXPECT_EQ(observed.changes, (std::vector<bool>{true, false, true, false}));
}

// Never the same verdict twice in a row.
bool alternates(const std::vector<bool>& changes) {
    // adjacent_find gives the end when no two neighbours are equal: {true, false, true} passes and
    // {true, true} does not. An empty list passes too.
    return std::adjacent_find(changes.begin(), changes.end()) == changes.end();
}

TEST_F(LinuxSessionLockTest, LockedWhileAnySourceSaysSo) {
    FakeLogind logind(systemBus, true);
    FakeScreenSavers screenSavers(sessionBus);
    logind.locked = true;
    screenSavers.gnomeActive = true;
    Observed observed;
    ASSERT_TRUE(pumpUntil([&] {
        return logind.service.calls["LockedHint"] == 1 &&
               screenSavers.service.calls["GetActive"] >= 2 && !observed.changes.empty();
    }));
    // The two buses answer in either order, so the verdict may briefly flip while the answers
    // from start-up and these come in; it always ends unlocked, with no repeat on the way.
    logind.setLocked(false);
    screenSavers.setGnome(false);
    // Unlocked may still be a passing verdict at this point, so the screen savers leave and return
    // before the list is judged.
    ASSERT_TRUE(pumpUntil([&] { return !observed.lock->locked(); }));
    screenSavers.reappear();
    EXPECT_TRUE(alternates(observed.changes)) << testing::PrintToString(observed.changes);

    // On one bus the order is fixed: one screen saver's unlock does not unlock what the other
    // still locks.
    const size_t before = observed.changes.size();
    // Six signals, two changes: GNOME locks, which reports true; the freedesktop one joins; GNOME
    // leaves and comes back while the other holds; the freedesktop one leaves while GNOME holds;
    // GNOME's last unlock reports false.
    screenSavers.setGnome(true);
    screenSavers.setFreedesktop(true);
    screenSavers.setGnome(false);
    screenSavers.setGnome(true);
    screenSavers.setFreedesktop(false);
    screenSavers.setGnome(false);
    // Waiting for two changes would stop too early to notice a surplus one; this waits until all
    // six signals have been handled.
    screenSavers.reappear();
    EXPECT_EQ(std::vector<bool>(observed.changes.begin() + before, observed.changes.end()),
              (std::vector<bool>{true, false}));
}

// The screen savers keep working without logind or without a system bus at all.
TEST_F(LinuxSessionLockTest, WithoutLogindTheScreenSaversStillTell) {
    struct Case {
        const char* name;
        std::string systemBus;
        const char* limitation;
    };
    // The second address names a socket that nobody creates, so connecting to it fails, while the
    // first bus works but has no owner for logind's name.
    const Case cases[] = {
        {"bus without logind", systemBus, "logind not reachable"},
        {"no system bus", "unix:path=" + (directory.path() / "none").string(), "no system bus"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", test.systemBus.c_str(), 1);
        FakeScreenSavers screenSavers(sessionBus);
        Observed observed;
        ASSERT_TRUE(pumpUntil([&] {
            auto limitations = observed.lock->limitations();
            return screenSavers.service.calls["GetActive"] >= 2 &&
                   std::find(limitations.begin(), limitations.end(), test.limitation) !=
                       limitations.end();
        })) << testing::PrintToString(observed.lock->limitations());
        screenSavers.setFreedesktop(true);
        ASSERT_TRUE(pumpUntil([&] { return observed.lock->locked(); }));
        EXPECT_EQ(observed.changes, std::vector<bool>{true});
        // Exactly one entry: the loss of logind is told, and the working screen savers add
        // nothing.
        EXPECT_EQ(observed.lock->limitations(), std::vector<std::string>{test.limitation});
    }
}

TEST_F(LinuxSessionLockTest, ABusThatGoesAwayTakesOnlyItsSources) {
    FakeLogind logind(systemBus, true);
    FakeScreenSavers screenSavers(sessionBus);
    Observed observed;
    ASSERT_TRUE(pumpUntil([&] {
        return logind.service.calls["LockedHint"] == 1 &&
               screenSavers.service.calls["GetActive"] >= 2;
    }));
    // Only this screen saver says locked, so the loss of its bus must by itself bring the unlock.
    screenSavers.setGnome(true);
    ASSERT_TRUE(pumpUntil([&] { return observed.changes.size() == 1; }));

    daemons.back()->stop(SIGKILL); // the session bus
    ASSERT_TRUE(pumpUntil([&] { return observed.changes.size() == 2; }));
    EXPECT_FALSE(observed.lock->locked()) << "nothing says locked any more";
    EXPECT_EQ(observed.lock->limitations(), std::vector<std::string>{"no session bus"});
    // The system bus has its own daemon, so logind must still be heard.
    logind.setLocked(true);
    ASSERT_TRUE(pumpUntil([&] { return observed.changes.size() == 3; }));
    EXPECT_EQ(observed.changes, (std::vector<bool>{true, false, true}));
}

TEST_F(LinuxSessionLockTest, NoSubscriptionAfterItEnds) {
    FakeScreenSavers screenSavers(sessionBus);
    Observed observed;
    int late = 0;
    auto other = observed.lock->observe([&](bool) { ++late; });
    ASSERT_TRUE(pumpUntil([&] { return screenSavers.service.calls["GetActive"] >= 2; }))
        << testing::PrintToString(observed.lock->limitations()) << " "
        << screenSavers.service.calls["GetActive"];
    other.reset();
    screenSavers.setGnome(true);
    ASSERT_TRUE(pumpUntil([&] { return observed.changes.size() == 1; }));
    // The first observer got this change, so it was delivered and only the ended subscription
    // stayed silent.
    EXPECT_EQ(late, 0);
    // A lock that goes while answers are on their way is not called back.
    observed.lock.reset();
    screenSavers.setGnome(false);
    // The condition never holds, so this just runs the loop until the time limit, giving a late
    // callback the chance to show up in changes, which outlives the lock.
    pumpUntil([] { return false; }, 0.3);
    EXPECT_EQ(observed.changes.size(), 1u);
}

} // namespace

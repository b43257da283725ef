// The real program's menus and dialogs on a private X server and session bus: the contextual
// menu on a right click, the dialog a second start opens, and the tray item as a tray sees it.
#include "tests/platform/FakeBusService.h"
#include "tests/program/ScreenTestSupport.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

const char* watcherIntrospection = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
  </interface>
</node>)";

// Calls on the session bus as a tray host makes them.
class BusClient {
public:
    explicit BusClient(const std::string& address) {
        connection_ = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
    }
    ~BusClient() {
        if (connection_) {
            g_dbus_connection_close_sync(connection_, nullptr, nullptr);
            g_object_unref(connection_);
        }
    }
    BusClient(const BusClient&) = delete;
    BusClient& operator=(const BusClient&) = delete;

    // The reply, or nullptr on an error.
    GVariant* call(const std::string& name, const std::string& path, const char* interface,
                   const char* method, GVariant* parameters) {
        if (!connection_)
            return nullptr;
        return g_dbus_connection_call_sync(connection_, name.c_str(), path.c_str(), interface,
                                           method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE,
                                           5000, nullptr, nullptr);
    }

    // The unique names of the connections the process made.
    std::vector<std::string> ownersOf(pid_t pid) {
        GVariant* names = call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "ListNames", nullptr);
        std::vector<std::string> found;
        if (!names)
            return found;
        GVariantIter* iter = nullptr;
        const char* name = nullptr;
        g_variant_get(names, "(as)", &iter);
        while (g_variant_iter_next(iter, "&s", &name)) {
            if (name[0] != ':')
                continue;
            GVariant* owner =
                call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                     "GetConnectionUnixProcessID", g_variant_new("(s)", name));
            guint32 ownerPid = 0;
            if (owner) {
                g_variant_get(owner, "(u)", &ownerPid);
                g_variant_unref(owner);
            }
            if (ownerPid == static_cast<guint32>(pid))
                found.emplace_back(name);
        }
        g_variant_iter_free(iter);
        g_variant_unref(names);
        return found;
    }

    // A property's value (unwrapped), or nullptr.
    GVariant* property(const std::string& name, const std::string& path, const char* interface,
                       const char* property) {
        GVariant* reply = call(name, path, "org.freedesktop.DBus.Properties", "Get",
                               g_variant_new("(ss)", interface, property));
        if (!reply)
            return nullptr;
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        g_variant_unref(reply);
        return value;
    }

    // The labels and ids of the menu's top-level items, separators left out.
    std::vector<std::pair<std::string, int>> menuItems(const std::string& name,
                                                       const std::string& path) {
        std::vector<std::pair<std::string, int>> items;
        const char* none[] = {nullptr};
        GVariant* reply = call(name, path, "com.canonical.dbusmenu", "GetLayout",
                               g_variant_new("(ii^as)", 0, -1, none));
        if (!reply)
            return items;
        GVariant* layout = g_variant_get_child_value(reply, 1);
        GVariant* children = g_variant_get_child_value(layout, 2);
        for (gsize i = 0; i < g_variant_n_children(children); ++i) {
            GVariant* boxed = g_variant_get_child_value(children, i);
            GVariant* child = g_variant_get_variant(boxed);
            gint32 id = 0;
            g_variant_get_child(child, 0, "i", &id);
            GVariant* properties = g_variant_get_child_value(child, 1);
            const char* label = nullptr;
            const char* type = nullptr;
            g_variant_lookup(properties, "label", "&s", &label);
            g_variant_lookup(properties, "type", "&s", &type);
            if (label && !(type && std::string(type) == "separator"))
                items.emplace_back(label, id);
            g_variant_unref(properties);
            g_variant_unref(child);
            g_variant_unref(boxed);
        }
        g_variant_unref(children);
        g_variant_unref(layout);
        g_variant_unref(reply);
        return items;
    }

    // What a tray does when the user picks the item.
    void click(const std::string& name, const std::string& path, int id) {
        GVariant* reply = call(name, path, "com.canonical.dbusmenu", "Event",
                               g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
        if (reply)
            g_variant_unref(reply);
    }

private:
    GDBusConnection* connection_ = nullptr;
};

class MenusEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* program : {"Xvfb", "dbus-daemon", "xdotool"})
            if (!findProgram(program))
                GTEST_SKIP() << program << " is needed (Debian xvfb, dbus, xdotool)";
        xserver.emplace();
        ASSERT_TRUE(xserver->ready()) << "Xvfb did not start";
        bus.emplace(home.busSocket());
        ASSERT_TRUE(bus->ready()) << "the session bus did not start";
    }

    std::map<std::string, std::string> environment() const {
        auto variables = home.environment();
        variables.merge(std::map<std::string, std::string>{
            {"DISPLAY", xserver->display()},
            {"WAYLAND_DISPLAY", ""},
            {"PULSE_SERVER", "unix:" + (home.path() / "no-pulse").string()},
            {"GDK_BACKEND", "x11"}});
        return variables;
    }

    int run(const std::vector<std::string>& arguments) {
        ChildProcess child(arguments, environment());
        return waitForExit(child.pid(), 20).value_or(-1);
    }

    void xdotool(const std::vector<std::string>& arguments) {
        std::vector<std::string> command{*findProgram("xdotool")};
        command.insert(command.end(), arguments.begin(), arguments.end());
        ASSERT_EQ(run(command), 0);
    }

    void startPanel() {
        trace = home.path() / "trace.txt";
        panel.emplace(withOutputTo({NOCTAVEL_EXECUTABLE, "--diagnostics"}, trace), environment());
        ASSERT_TRUE(traced("login item status: "));
    }

    bool traced(const std::string& text, double seconds = 20) {
        return eventually([&] { return readFile(trace).find(text) != std::string::npos; }, seconds);
    }

    std::string preferences() const { return readFile(home.preferences()); }

    ProgramHome home;
    std::filesystem::path trace;
    std::optional<DesktopXServer> xserver;
    std::optional<PrivateSessionBus> bus;
    std::optional<ChildProcess> panel;
};

TEST_F(MenusEndToEnd, RightClickOnTheNotchOpensTheMenuAndStartsATimer) {
    startPanel();
    // A progress item from another program shows the compact notch.
    ASSERT_EQ(run({NOCTAVEL_EXECUTABLE, "mirelight://update?id=build&title=Build&progress=0.4"}),
              0);
    ASSERT_TRUE(eventually([&] { return preferences().find("Build") != std::string::npos; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    // The panel takes clicks where the pointer is over the notch: a relative move tells it.
    const int middle = screenWidth / 2;
    xdotool({"mousemove", std::to_string(middle - 20), "12"});
    xdotool({"mousemove_relative", "20", "0"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    xdotool({"click", "3"});
    ASSERT_TRUE(traced("status menu opened", 10)) << readFile(trace);

    // Rows: Expand Notch, Hide Notch, (separator), Start 1-minute timer.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    xdotool({"key", "Down", "Down", "Down", "Return"});
    ASSERT_TRUE(traced("timer started: Timer, 60 s", 10)) << readFile(trace);
    ASSERT_TRUE(eventually([&] {
        return preferences().find("\"duration\": 60") != std::string::npos;
    })) << preferences();
}

TEST_F(MenusEndToEnd, SecondStartOpensTheControlsWhoseQuitEndsTheFirst) {
    startPanel();
    EXPECT_EQ(run({NOCTAVEL_EXECUTABLE}), 0) << "the second start hands over and ends";
    ASSERT_TRUE(traced("application controls shown", 10)) << readFile(trace);

    // The dialog's loop keeps the program's own going: a URL from another program still lands.
    ASSERT_EQ(run({NOCTAVEL_EXECUTABLE, "mirelight://update?id=during&title=During"}), 0);
    EXPECT_TRUE(eventually([&] { return preferences().find("During") != std::string::npos; }))
        << "nothing ran while the dialog was open";

    // The dialog has the keyboard on its first button, "Get Started…"; the next is the quit.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    xdotool({"key", "Tab", "Return"});
    EXPECT_EQ(waitForExit(panel->pid(), 20), 0) << readFile(trace);
    EXPECT_FALSE(std::filesystem::exists(home.path() / "runtime" / "noctavel" /
                                         ("local.noctavel.youtube." + std::to_string(::getuid()))));
}

// A user who moved the folder somewhere else opens a link: the program set itself up as the
// opener when it started, replacing the entry of the copy that is gone.
TEST_F(MenusEndToEnd, XdgOpenOfALinkReachesACopyInAMovedFolder) {
    if (!findProgram("xdg-open"))
        GTEST_SKIP() << "xdg-open (Debian xdg-utils) is needed";
    const auto entry = home.path() / "data" / "applications" / "noctavel.desktop";
    std::filesystem::create_directories(entry.parent_path());
    std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Noctavel\n"
                            "Exec=\"/gone/Noctavel/Contents/Linux/noctavel\" %u\n"
                            "MimeType=x-scheme-handler/mirelight;\n";
    startPanel();
    EXPECT_NE(readFile(entry).find(NOCTAVEL_EXECUTABLE), std::string::npos) << readFile(entry);

    EXPECT_EQ(run({*findProgram("xdg-open"), "mirelight://timer?seconds=90&title=Tea"}), 0);
    EXPECT_TRUE(eventually([&] { return preferences().find("Tea") != std::string::npos; }))
        << "the link never arrived\n"
        << readFile(trace);
}

// Logging out sends SIGTERM whatever the program shows: a dialog must not keep it running.
TEST_F(MenusEndToEnd, SigtermEndsTheProgramWhileADialogIsOpen) {
    startPanel();
    EXPECT_EQ(run({NOCTAVEL_EXECUTABLE}), 0);
    ASSERT_TRUE(traced("application controls shown", 10)) << readFile(trace);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ::kill(panel->pid(), SIGTERM);
    EXPECT_EQ(waitForExit(panel->pid(), 5), 0) << readFile(trace);
    EXPECT_FALSE(std::filesystem::exists(home.path() / "runtime" / "noctavel" /
                                         ("local.noctavel.youtube." + std::to_string(::getuid()))))
        << "the clean-up did not run";
}

TEST_F(MenusEndToEnd, HelpPrintsTheUsageWithOrWithoutARunningPanel) {
    const auto out = home.path() / "help.txt";
    const auto help = [&] {
        std::filesystem::remove(out);
        const int status = run(withOutputTo({NOCTAVEL_EXECUTABLE, "--help"}, out));
        return std::pair{status, readFile(out)};
    };
    const auto [aloneStatus, aloneText] = help();
    EXPECT_EQ(aloneStatus, 0);
    EXPECT_TRUE(aloneText.starts_with("Usage:\n")) << aloneText;
    EXPECT_NE(aloneText.find("--check-media"), std::string::npos) << aloneText;

    startPanel();
    const auto [runningStatus, runningText] = help();
    EXPECT_EQ(runningStatus, 0);
    EXPECT_EQ(runningText, aloneText);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(readFile(trace).find("application controls shown"), std::string::npos)
        << "the running panel heard of it";
}

// The tray as a desktop's status-notifier host sees the program: it registers with the watcher,
// and its menu over com.canonical.dbusmenu is the status menu, whose items work.
TEST_F(MenusEndToEnd, TrayItemRegistersWithTheWatcherAndOffersTheMenu) {
    FakeBusService watcher(bus->address(), watcherIntrospection);
    ASSERT_TRUE(watcher.connected());
    std::string registered; // what the item passed: its bus name or its object path
    watcher.methods["RegisterStatusNotifierItem"] = [&](const std::string&, GVariant* parameters) {
        const char* service = nullptr;
        g_variant_get(parameters, "(&s)", &service);
        registered = service;
        return g_variant_new("()");
    };
    watcher.property = [](const std::string& name) -> GVariant* {
        if (name == "IsStatusNotifierHostRegistered")
            return g_variant_new_boolean(TRUE);
        if (name == "ProtocolVersion")
            return g_variant_new_int32(0);
        if (name == "RegisteredStatusNotifierItems")
            return g_variant_new_strv(nullptr, 0);
        return nullptr;
    };
    watcher.serve("/StatusNotifierWatcher");
    watcher.own("org.kde.StatusNotifierWatcher");

    startPanel();
    ASSERT_TRUE(eventually(
        [&] {
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
            return !registered.empty();
        },
        20))
        << "the tray item never registered";

    BusClient client(bus->address());
    // The item names its bus connection, or only its object path on the connection it called
    // from; the program may have several connections, and one of them serves the item.
    const bool byPath = registered.front() == '/';
    const std::string path = byPath ? registered : "/StatusNotifierItem";
    const auto senders = byPath ? client.ownersOf(panel->pid()) : std::vector{registered};
    std::string sender;
    GVariant* menuPath = nullptr;
    for (const auto& candidate : senders) {
        menuPath = client.property(candidate, path, "org.kde.StatusNotifierItem", "Menu");
        if (menuPath) {
            sender = candidate;
            break;
        }
    }
    ASSERT_NE(menuPath, nullptr) << "no item at " << path << " from " << registered;
    const std::string menu = g_variant_get_string(menuPath, nullptr);
    g_variant_unref(menuPath);

    std::map<std::string, int> ids;
    std::vector<std::string> labels;
    ASSERT_TRUE(eventually([&] {
        labels.clear();
        ids.clear();
        for (const auto& [label, id] : client.menuItems(sender, menu)) {
            // Rows that depend on this machine (an installed mpv, a battery) are left out.
            if (!label.starts_with("Connect ") && !label.starts_with("Battery ") &&
                !label.starts_with("Audio · "))
                labels.push_back(label);
            ids[label] = id;
        }
        return ids.contains("Quit Noctavel");
    })) << "no menu over com.canonical.dbusmenu";
    EXPECT_EQ(labels, (std::vector<std::string>{
                          "Expand Notch", "Hide Notch", "Start 1-minute timer",
                          "Start 5-minute timer", "Start 15-minute timer", "Start 25-minute timer",
                          "Custom Timer…", "Allow Playback Controls…", "Set Up YouTube in Chrome…",
                          "Start at Login", "Getting Started…", "Quit Noctavel"}));

    client.click(sender, menu, ids.at("Start 5-minute timer"));
    ASSERT_TRUE(traced("timer started: Timer, 300 s", 10)) << readFile(trace);
    EXPECT_TRUE(eventually([&] {
        return preferences().find("\"duration\": 300") != std::string::npos;
    })) << preferences();

    // Start at Login writes an entry that starts the program the user starts, though the panel
    // runs as the program it hands over to.
    client.click(sender, menu, ids.at("Start at Login"));
    const auto entry = home.path() / "config" / "autostart" / "noctavel.desktop";
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(entry); })) << readFile(trace);
    EXPECT_NE(readFile(entry).find("\nTryExec=" + std::string(NOCTAVEL_EXECUTABLE) + "\n"),
              std::string::npos)
        << readFile(entry);
}

} // namespace

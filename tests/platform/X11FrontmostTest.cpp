/*
 * Plays the window manager on a private X server and checks which application LinuxWorkspace takes
 * to be in front. The tests write the active window and the current desktop as properties on the
 * root window, over a connection of their own. The workspace opens its display through DISPLAY,
 * which SetUp points at the private server before a test body runs. One test asks for the front
 * application after each change; the other counts the callbacks of observers while it runs the
 * GLib main loop.
 */
#include "platform/linux/LinuxWorkspace.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/TemporaryDirectory.h"

#include <cstring>
#include <glib.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

using namespace testing_support;

namespace {

// The 0 asks the server to create the atom if it is missing, so a name works even before another
// client has used it. A failed request gives XCB_ATOM_NONE; the reply is ours to free.
xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    auto* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
        nullptr);
    xcb_atom_t value = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return value;
}

void setWord(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
             xcb_atom_t type, uint32_t value) {
    // One value in 32-bit format, replacing the old one.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, property, type, 32, 1, &value);
    // A round trip, so the change is in place before the code under test looks.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

// A private X server standing in for the desktop's window manager hints.
class X11Frontmost : public ::testing::Test {
protected:
    // A skip returns from here, but TearDown still runs, which is why it checks for a null
    // connection.
    void SetUp() override {
        auto xvfb = findProgram("Xvfb");
        if (!xvfb)
            GTEST_SKIP() << "Xvfb (Debian xvfb) is needed";
        // Numbers run from 90 to 489 by process id, so that tests running side by side seldom
        // share a display: process 1234 gets :124.
        display = ":" + std::to_string(90 + ::getpid() % 400);
        server.emplace(std::vector<std::string>{*xvfb, display, "-nolisten", "tcp"});
        // The server needs a moment to start. xcb_connect returns an object even when it fails, so
        // each failed attempt is disconnected before the next.
        ASSERT_TRUE(eventually([this] {
            if (connection)
                xcb_disconnect(connection);
            connection = xcb_connect(display.c_str(), nullptr);
            return !xcb_connection_has_error(connection);
        }));
        root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        ::setenv("DISPLAY", display.c_str(), 1);
    }
    void TearDown() override {
        if (connection)
            xcb_disconnect(connection);
        ::unsetenv("DISPLAY");
    }

    // The window is never mapped: these tests need only its id and, when a pid is given, the
    // property naming its process.
    xcb_window_t window(std::optional<pid_t> pid) {
        xcb_window_t id = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, id, root, 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        if (pid)
            setWord(connection, id, atom(connection, "_NET_WM_PID"), XCB_ATOM_CARDINAL,
                    static_cast<uint32_t>(*pid));
        return id;
    }
    void activate(xcb_window_t id) {
        setWord(connection, root, atom(connection, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, id);
    }

    std::string display;
    std::optional<ChildProcess> server;
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    TemporaryDirectory directory;
};

TEST_F(X11Frontmost, FrontApplicationOwnsTheActiveWindow) {
    auto sleep = findProgram("sleep");
    ASSERT_TRUE(sleep);
    // A copy of sleep under the name vlc gives a process whose executable looks like the player's.
    ChildProcess vlc({copyProgramAs(*sleep, directory.path() / "vlc"), "60"});
    ChildProcess other({*sleep, "60"});
    // Until the child has run its program, its exe link still names the test's own binary, so the
    // name is awaited too.
    ASSERT_TRUE(eventually([&] {
        return std::filesystem::exists("/proc/" + std::to_string(vlc.pid()) + "/exe") &&
               std::filesystem::read_symlink("/proc/" + std::to_string(vlc.pid()) + "/exe")
                       .filename() == "vlc";
    }));

    platform::linux_impl::ApplicationCatalogue catalogue(false);
    platform::linux_impl::LinuxWorkspace workspace(catalogue, "/proc", true);
    EXPECT_FALSE(workspace.frontmostApplication()); // no active window yet

    activate(window(vlc.pid()));
    auto front = workspace.frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->pid, vlc.pid());
    EXPECT_EQ(front->bundleIdentifier, "org.videolan.vlc");

    // This sleep keeps its own name, so its window has a process but no known application.
    activate(window(other.pid())); // a process that is no application
    EXPECT_FALSE(workspace.frontmostApplication());
    activate(window(std::nullopt)); // a window that names no process
    EXPECT_FALSE(workspace.frontmostApplication());
    activate(0x7fffff); // a window that does not exist
    EXPECT_FALSE(workspace.frontmostApplication());

    // The display going away leaves no front application and no crash.
    server->stop(SIGKILL);
    EXPECT_FALSE(workspace.frontmostApplication());
    // Asked twice, so that a call made after the loss has already been met is covered too.
    EXPECT_FALSE(workspace.frontmostApplication());
}

// The window manager's root-window hints tell of a new active window and a workspace switch as
// they happen, each to its own observers, with nothing polled.
TEST_F(X11Frontmost, TheActiveWindowAndTheWorkspaceAreReportedAsTheyChange) {
    platform::linux_impl::ApplicationCatalogue catalogue(false);
    platform::linux_impl::LinuxWorkspace workspace(catalogue, "/proc", true);
    // The callbacks refer to the counters, so these are declared before the observers and outlive
    // them.
    int fronts = 0;
    int workspaces = 0;
    auto frontObserver = workspace.observeFrontmostChanges([&] { ++fronts; });
    auto workspaceObserver = workspace.observeWorkspaceChanges([&] { ++workspaces; });
    ASSERT_TRUE(frontObserver);
    ASSERT_TRUE(workspaceObserver);
    // Runs whatever the main loop has ready, without blocking, until the count is exactly the
    // expected one. The callbacks arrive only while the loop is run.
    const auto reported = [](const int& count, int expected) {
        return eventually([&] {
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
            return count == expected;
        });
    };

    // A window without a process still counts: the change is reported, whoever owns the window.
    activate(window(std::nullopt));
    EXPECT_TRUE(reported(fronts, 1));
    EXPECT_EQ(workspaces, 0);
    const xcb_atom_t currentDesktop = atom(connection, "_NET_CURRENT_DESKTOP");
    setWord(connection, root, currentDesktop, XCB_ATOM_CARDINAL, 1);
    EXPECT_TRUE(reported(workspaces, 1));
    EXPECT_EQ(fronts, 1);

    // Other root properties tell no one: the switch after it is the next thing reported.
    setWord(connection, root, atom(connection, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0);
    setWord(connection, root, currentDesktop, XCB_ATOM_CARDINAL, 2);
    EXPECT_TRUE(reported(workspaces, 2));
    EXPECT_EQ(fronts, 1);

    // An ended observation hears nothing more.
    frontObserver.reset();
    // The switch made after this activation acts as a marker: once it has been reported, the
    // earlier change has had its turn, and fronts must still be 1.
    activate(window(std::nullopt));
    setWord(connection, root, currentDesktop, XCB_ATOM_CARDINAL, 3);
    EXPECT_TRUE(reported(workspaces, 3));
    EXPECT_EQ(fronts, 1);

    ::unsetenv("DISPLAY");
    // With no display to watch, the observers come back empty, so a caller can tell that no
    // reports will follow.
    platform::linux_impl::LinuxWorkspace withoutDisplay(catalogue, "/proc", true);
    EXPECT_FALSE(withoutDisplay.observeFrontmostChanges([] {}));
    EXPECT_FALSE(withoutDisplay.observeWorkspaceChanges([] {}));
}

} // namespace

/*
 * Tests the two ways in which LinuxWorkspace brings a running application to the front. In the
 * first test an X connection poses as the window manager, publishes a window for this process and
 * waits for the activation request; in the second there is no window, and a scripted player on a
 * private bus must receive the Raise call instead.
 */
#include "platform/linux/LinuxWorkspace.h"
#include "tests/platform/DesktopTestSupport.h"
#include "tests/platform/ScriptedMprisPlayer.h"

#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>
// After gtest: Xlib's macros ("None", "Bool") clash with its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

using platform::RunningApplication;
using platform::linux_impl::ApplicationCatalogue;
using platform::linux_impl::LinuxWorkspace;
using platform::linux_impl::MprisWatcher;
using namespace testing_support;

namespace {

// The test plays the window manager: it lists a window of this process and takes the
// requests sent to the root window.
TEST(LinuxWorkspaceActivation, AskTheWindowManagerForTheApplicationsWindow) {
    if (!DesktopXServer::binary())
        GTEST_SKIP() << "Xvfb (Debian xvfb) is needed";
    DesktopXServer server;
    ASSERT_TRUE(server.ready());
    ::setenv("DISPLAY", server.display().c_str(), 1);
    Display* manager = XOpenDisplay(server.display().c_str());
    ASSERT_TRUE(manager);
    const Window root = DefaultRootWindow(manager);
    const Window window = XCreateSimpleWindow(manager, root, 0, 0, 10, 10, 0, 0, 0);
    // Xlib reads 32-bit format properties as an array of long, even where long has 64 bits, so a
    // pid_t would not do here.
    const long pid = ::getpid();
    XChangeProperty(manager, window, XInternAtom(manager, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    XChangeProperty(manager, root, XInternAtom(manager, "_NET_CLIENT_LIST", False), XA_WINDOW, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&window), 1);
    // X grants this mask on the root window to one client at a time, which is what makes that
    // client the window manager.
    XSelectInput(manager, root, SubstructureRedirectMask);
    // Makes sure the server has handled the window and its properties before another connection
    // looks for them.
    XSync(manager, False);

    ApplicationCatalogue catalogue(false);
    LinuxWorkspace workspace(catalogue, "/proc", true);
    // No listed window carries this process number, so there is nothing to activate.
    EXPECT_FALSE(workspace.activate(RunningApplication{.pid = static_cast<pid_t>(pid + 100000)}));
    EXPECT_TRUE(workspace.activate(RunningApplication{.pid = static_cast<pid_t>(pid)}));

    const Atom activeWindow = XInternAtom(manager, "_NET_ACTIVE_WINDOW", False);
    std::optional<Window> asked;
    // Other events are taken off the queue and ignored; only the activation message counts, and it
    // must name the window listed above.
    eventually([&] {
        while (XPending(manager)) {
            XEvent event;
            XNextEvent(manager, &event);
            if (event.type == ClientMessage && event.xclient.message_type == activeWindow)
                asked = event.xclient.window;
        }
        return asked.has_value();
    });
    EXPECT_EQ(asked, window);
    XCloseDisplay(manager);
}

TEST(LinuxWorkspaceActivation, WithoutAWindowThePlayerIsRaisedOverMpris) {
    if (!PrivateSessionBus::binary())
        GTEST_SKIP() << "dbus-daemon (Debian dbus-daemon) is needed";
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.ready());
    ScriptedMprisPlayer player(bus.address());
    player.service.methods["Raise"] = [](const std::string&, GVariant*) {
        // An empty tuple is the reply of a D-Bus method that returns nothing.
        return g_variant_new("()");
    };
    player.service.own("org.mpris.MediaPlayer2.scripted");
    MprisWatcher watcher(MprisWatcher::Options{.address = bus.address()});
    ASSERT_TRUE(pumpUntil([&] { return !watcher.players().empty(); }));
    ApplicationCatalogue catalogue(false);
    LinuxWorkspace workspace(catalogue, "/proc", false, &watcher);

    std::atomic<bool> done = false;
    bool raised = false;
    // Called from a second thread while this one runs the main loop, so that activate can wait for
    // the player's reply without holding up the loop.
    std::thread caller([&] {
        raised = workspace.activate(RunningApplication{.pid = ::getpid()});
        done = true;
    });
    pumpUntil([&] { return done.load(); });
    // raised is a plain bool, written by the other thread; joining first makes it fine to read.
    caller.join();
    EXPECT_TRUE(raised);
    EXPECT_EQ(player.service.calls["Raise"], 1);
    EXPECT_FALSE(workspace.openApplication("org.example.nothing-installed", true, [] {}));
}

} // namespace

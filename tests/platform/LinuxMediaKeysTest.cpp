#include "platform/linux/LinuxMediaKeys.h"

#include "platform/fake/FakeAudioSystem.h"
#include "tests/platform/DesktopTestSupport.h"

#include <gtest/gtest.h>
// After gtest: Xlib's macros ("None", "Bool") clash with its names.
#include <X11/XF86keysym.h>
#include <X11/Xlib.h>

using platform::fake::FakeAudioSystem;
using platform::linux_impl::LinuxMediaKeys;
using platform::linux_impl::MprisWatcher;
using namespace testing_support;

namespace {

// With no player on the bus the key itself is pressed, and reaches whoever grabbed it, as the
// desktop's media-key handler does.
TEST(LinuxMediaKeys, WithoutAnyPlayerTheKeyItselfIsPressed) {
    if (!DesktopXServer::binary() || !PrivateSessionBus::binary())
        GTEST_SKIP() << "Xvfb (Debian xvfb) and dbus-daemon (Debian dbus-daemon) are needed";
    DesktopXServer server;
    PrivateSessionBus bus;
    ASSERT_TRUE(server.ready() && bus.ready());
    ::setenv("DISPLAY", server.display().c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");

    Display* desktop = XOpenDisplay(server.display().c_str());
    ASSERT_TRUE(desktop);
    const KeyCode play = XKeysymToKeycode(desktop, XF86XK_AudioPlay);
    ASSERT_NE(play, 0) << "the server's keymap has no play key";
    XGrabKey(desktop, play, AnyModifier, DefaultRootWindow(desktop), True, GrabModeAsync,
             GrabModeAsync);
    XSync(desktop, False);

    MprisWatcher watcher(MprisWatcher::Options{.address = bus.address()});
    FakeAudioSystem audio;
    EXPECT_FALSE(LinuxMediaKeys(watcher, audio, {}, false).postPlayPause())
        << "nothing can be pressed without the display";
    EXPECT_TRUE(LinuxMediaKeys(watcher, audio).postPlayPause());

    std::vector<int> seen; // event types of the play key
    eventually([&] {
        while (XPending(desktop)) {
            XEvent event;
            XNextEvent(desktop, &event);
            if ((event.type == KeyPress || event.type == KeyRelease) && event.xkey.keycode == play)
                seen.push_back(event.type);
        }
        return seen.size() >= 2;
    });
    EXPECT_EQ(seen, (std::vector<int>{KeyPress, KeyRelease}));
    XCloseDisplay(desktop);
}

} // namespace

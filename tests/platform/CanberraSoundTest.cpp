/*
 * Checks where a beep is heard: on the display's bell when no sound server can be reached, on the
 * server when there is one, and that a mute server holds nobody up. Each test prepares its audio
 * end first, then calls startDesktop(), which passes that address on through the environment,
 * starts GTK and opens a separate X connection that listens for bells. Only after that is the
 * sound object built on GDK's default display, so it sees the variables already set.
 */
#include "platform/linux/CanberraSound.h"

#include "platform/Fd.h"
#include "tests/platform/DesktopTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/TemporaryPulseServer.h"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
// Last: Xlib's macros (None, Bool) clash with names in the headers above.
#include <X11/XKBlib.h>

using namespace testing_support;
using platform::Fd;
using platform::linux_impl::CanberraSound;

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Hears the X server ring its bell, whoever asked for it.
class BellListener {
public:
    explicit BellListener(const std::string& display) {
        int major = XkbMajorVersion, minor = XkbMinorVersion, error = 0, reason = 0;
        // Besides opening the connection, this stores the first event number of the XKB extension
        // in eventBase_, which rings() needs to recognise XKB events.
        display_ = XkbOpenDisplay(display.c_str(), &eventBase_, &error, &major, &minor, &reason);
        if (display_)
            XkbSelectEvents(display_, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
    }
    ~BellListener() {
        if (display_)
            XCloseDisplay(display_);
    }
    BellListener(const BellListener&) = delete;
    BellListener& operator=(const BellListener&) = delete;

    bool ready() const { return display_ != nullptr; }

    // Bells rung since the last call.
    int rings() {
        // Drains the whole queue, so each bell is counted in one call only; callers that want a
        // total must add the results up.
        int count = 0;
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == eventBase_ + XkbEventCode &&
                reinterpret_cast<XkbEvent*>(&event)->any.xkb_type == XkbBellNotify)
                ++count;
        }
        return count;
    }

private:
    Display* display_ = nullptr;
    int eventBase_ = 0;
};

class CanberraSoundTest : public ::testing::Test {
protected:
    // GTK on a private display; the sound reaches the audio server at `pulseServer`.
    void startDesktop(const std::string& pulseServer) {
        std::string missing;
        const std::string problem = desktop.start(
            false, missing, {{"PULSE_SERVER", pulseServer}, {"CANBERRA_DRIVER", "pulse"}});
        if (!missing.empty())
            GTEST_SKIP() << missing;
        ASSERT_EQ(problem, "");
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
        bell.emplace(desktop.display());
        ASSERT_TRUE(bell->ready());
    }

    TemporaryDirectory directory;
    PrivateDesktop desktop;
    // Declared after the desktop and so destroyed before it: the listener closes its connection
    // while the X server is still there.
    std::optional<BellListener> bell;
};

TEST_F(CanberraSoundTest, WithoutASoundServerTheDisplayBellRings) {
    startDesktop("unix:" + (directory.path() / "no-server").string());
    CanberraSound sound(gdk_display_get_default());
    sound.beep();
    int rings = 0;
    // Adds up across polls because each call empties the queue. The total has to be exactly 1 here
    // and 2 after the second beep, so a beep that rang twice at once would miss the mark and fail.
    EXPECT_TRUE(pumpUntil([&] { return (rings += bell->rings()) == 1; }));
    sound.beep();
    EXPECT_TRUE(pumpUntil([&] { return (rings += bell->rings()) == 2; }));
}

TEST_F(CanberraSoundTest, WithASoundServerTheThemeBellPlaysThere) {
    if (!TemporaryPulseServer::binary() || !findProgram("pactl"))
        GTEST_SKIP() << "pulseaudio and pactl (Debian pulseaudio, pulseaudio-utils) are needed";
    TemporaryPulseServer pulse({{"speakers", "Speakers"}});
    ASSERT_TRUE(pulse.ready());
    startDesktop(pulse.address());
    // Every stream the server gets, as it gets it.
    const auto events = directory.path() / "events";
    // With exec the shell becomes pactl, so the child process held here is the watcher itself and
    // not a shell around it.
    ChildProcess watcher(
        {"/bin/sh", "-c",
         "exec pactl --server=" + pulse.address() + " subscribe > " + events.string()});
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(events); }));
    pumpFor(0.5); // pactl has subscribed

    CanberraSound sound(gdk_display_get_default());
    sound.beep();
    EXPECT_TRUE(eventually(
        [&] { return readFile(events).find("'new' on sink-input") != std::string::npos; }));
    // Leaves time for a late bell to arrive, so that the zero below means none was rung as well.
    pumpFor(0.5);
    EXPECT_EQ(bell->rings(), 0);
}

TEST_F(CanberraSoundTest, ASoundServerThatNeverAnswersBlocksNobody) {
    // A socket that takes connections into its backlog and never says a word.
    const std::string path = (directory.path() / "silent").string();
    Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The structure starts zeroed and the last byte is left alone, so the path stays terminated
    // even if it had to be cut.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener.get(), 8), 0);
    startDesktop("unix:" + path);

    const auto start = std::chrono::steady_clock::now();
    {
        // The inner scope makes the destructor run before the last time check, which therefore
        // covers tearing down with the server still silent.
        CanberraSound sound(gdk_display_get_default());
        sound.beep();
        sound.beep();
        EXPECT_LT(secondsSince(start), 2.0);
        pumpFor(0.5);
    }
    EXPECT_LT(secondsSince(start), 5.0); // going waits a moment, not for the server
}

} // namespace

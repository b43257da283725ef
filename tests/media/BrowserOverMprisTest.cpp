// A browser that publishes its media session over MPRIS and sounds through a helper process:
// the real Linux services find it and read it from its player.
#include "media/MediaSource.h"
#include "platform/fake/FakePlatform.h"
#include "platform/linux/LinuxClock.h"
#include "platform/linux/LinuxMediaServices.h"
#include "tests/platform/FakeSpotify.h"
#include "tests/support/Eventually.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/ScopedVariable.h"
#include "tests/support/TemporaryPulseServer.h"

#include <gtest/gtest.h>

using namespace testing_support;
using platform::linux_impl::LinuxMediaServices;

namespace {

class BrowserOverMpris : public ::testing::Test {
protected:
    // Missing programs skip the test, while a bus or sound server that is installed but does not
    // start fails it. The order matters: both servers must run before their addresses are used
    // below.
    void SetUp() override {
        if (!PrivateSessionBus::binary() || !TemporaryPulseServer::binary())
            GTEST_SKIP() << "dbus-daemon and pulseaudio are needed";
        if (!FakeSpotify::python() || !findProgram("pacat"))
            GTEST_SKIP() << "python3 with GObject introspection (python3-gi) and pacat are needed";
        ASSERT_TRUE(bus.ready());
        ASSERT_TRUE(pulse.ready());
        // The variables are set before the services are created further down, so that these find
        // the private servers and not the user's own session. With no value given, DISPLAY is
        // meant to be absent during the test.
        session.emplace("DBUS_SESSION_BUS_ADDRESS", bus.address());
        pulseServer.emplace("PULSE_SERVER", pulse.address());
        display.emplace("DISPLAY", std::nullopt);

        // The stand-in player under the browser's name; its tone comes from pacat, its child, as
        // a browser's audio process would play it.
        std::string helper;
        // Each argument is put in single quotes and followed by a space, so one that contains
        // spaces stays whole. An argument with a single quote in it would break this.
        for (const auto& argument : pulse.toneArguments(*findProgram("pacat")))
            helper += "'" + argument + "' ";
        browser.emplace(bus.address(), pulse.address(),
                        std::vector<std::string>{"--bus-name", "firefox.instance_1_7", "--identity",
                                                 "Mozilla Firefox", "--desktop-entry", "firefox",
                                                 "--helper", helper},
                        "firefox");

        LinuxMediaServices::Options options;
        options.useDisplay = false;
        options.desktopEntries = false;
        media.emplace(options);
        // Starts from the fake services, lets the real media services take their places in the
        // set, then adds the real clock. The set must be complete before it is installed.
        auto set = platform.fakeServices();
        media->addTo(set);
        set.clock = &clock;
        platform::install(set);
    }

    // Members are destroyed in reverse order: the services and the browser go first, then the
    // variables, and the two servers they use last.
    platform::fake::FakePlatform platform;
    platform::linux_impl::LinuxClock clock;
    PrivateSessionBus bus;
    TemporaryPulseServer pulse{{{"speakers", "Speakers"}}};
    std::optional<ScopedVariable> session, pulseServer, display;
    std::optional<FakeSpotify> browser;
    std::optional<LinuxMediaServices> media;
};

TEST_F(BrowserOverMpris, TheSoundingBrowserIsReadFromItsPlayerNotAsBrowserAudio) {
    MediaSource source;
    std::optional<MediaItem> item;
    // The player and its sound come up in their own time, so early reads may give nothing or an
    // item without desktop controls. Only an item with them ends the wait.
    ASSERT_TRUE(eventually(
        [&] {
            item = source.read();
            return item && item->desktop;
        },
        20))
        << "the browser was never read from its player; last shown: "
        << (item ? item->title + " / " + item->subtitle : std::string("nothing"));
    EXPECT_EQ(item->bundle, "org.mozilla.firefox");
    // Only the start is compared, as what follows the last colon is not fixed by this test.
    EXPECT_TRUE(item->identity.starts_with("mpris:org.mpris.MediaPlayer2.firefox.instance_1_7:"))
        << item->identity;
    EXPECT_EQ(item->title, "Never Gonna Give You Up");
    EXPECT_EQ(item->subtitle, "Rick Astley");
    EXPECT_TRUE(item->playing);
    // The bundle alone would make this browser audio; the desktop controls read from the player
    // are what prevent it.
    EXPECT_FALSE(item->isBrowserAudio());
    EXPECT_NEAR(item->duration, 213, 0.01);

    // Its controls reach the player.
    EXPECT_TRUE(source.control(*item, PlaybackCommand::toggle, false));
    // The item was playing, so the toggle must arrive as "Pause". The call is recorded in another
    // process, hence the wait.
    EXPECT_TRUE(eventually([&] {
        const auto lines = browser->calls();
        return std::find(lines.begin(), lines.end(), "Pause") != lines.end();
    }));
}

} // namespace

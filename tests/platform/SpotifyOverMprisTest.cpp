/*
 * Runs a fake Spotify in its own process and checks that LinuxMediaServices finds and controls it
 * as one application. The same player is looked at through MPRIS snapshots, the workspace, the
 * audio system, accessibility elements and the media key, and the results are compared with what
 * the fake reports about itself. SetUp starts the fake on a private bus and audio server, builds
 * the services and waits for the player to show up. Effects cross process boundaries, so most
 * checks poll with eventually instead of expecting them at once.
 */
#include "platform/fake/MemoryDefaults.h"
#include "platform/linux/GLibHandles.h"
#include "platform/linux/LinuxClock.h"
#include "platform/linux/LinuxMediaServices.h"
#include "platform/linux/SpotifyMprisNotifications.h"
#include "tests/platform/DesktopTestSupport.h"
#include "tests/platform/FakeSpotify.h"
#include "tests/support/TemporaryPulseServer.h"

#include <gtest/gtest.h>
#include <mutex>

using platform::AccessibilityValue;
using platform::ElementRef;
using platform::UserInfo;
using platform::linux_impl::LinuxMediaServices;
using platform::linux_impl::monotonicSeconds;
using platform::linux_impl::MprisPlayerSnapshot;
using platform::linux_impl::SpotifyMprisNotifications;
using platform::linux_impl::VariantPtr;
using namespace testing_support;
using namespace std::string_literals;

namespace {

constexpr const char* spotifyName = "org.mpris.MediaPlayer2.spotify";

// The fake Spotify on a private bus and audio server, read through the real Linux services.
class SpotifyOverMpris : public ::testing::Test {
protected:
    // The tool checks come before the ready checks, so a machine without one of the programs skips
    // the tests instead of failing them.
    void SetUp() override {
        if (!PrivateSessionBus::binary())
            GTEST_SKIP() << "dbus-daemon (Debian dbus-daemon) is needed";
        if (!TemporaryPulseServer::binary())
            GTEST_SKIP() << "pulseaudio (Debian pulseaudio) is needed";
        if (!FakeSpotify::python())
            GTEST_SKIP() << "python3 with GObject introspection (Debian python3-gi) is needed";
        ASSERT_TRUE(bus.ready());
        ASSERT_TRUE(pulse.ready());
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
        ::setenv("PULSE_SERVER", pulse.address().c_str(), 1);
        ::unsetenv("DISPLAY");
        spotify.emplace(bus.address(), pulse.address());
        // No bus or audio address is passed here, so the environment variables set above must be
        // in place before the services are built.
        LinuxMediaServices::Options options;
        options.useDisplay = false;
        options.desktopEntries = false;
        media.emplace(options);
        platform::Services set;
        set.defaults = &defaults;
        media->addTo(set);
        services = set;
        defaults.setValue("accessibilityAllowed", true);
        // The test bodies dereference spotifyPlayer() straight away and rely on this wait.
        ASSERT_TRUE(eventually([&] { return spotifyPlayer().has_value(); }, 20))
            << "the fake Spotify did not appear on the bus";
    }

    // A player whose title is still empty counts as absent, so waiting for a value also waits for
    // its metadata.
    std::optional<MprisPlayerSnapshot> spotifyPlayer() {
        auto player = media->mpris().player(spotifyName);
        if (player && player->metadata.title.empty())
            return std::nullopt;
        return player;
    }

    // The "Playback" menu item with the title, walked as the controls walk it.
    ElementRef menuItem(const std::string& title) {
        // Goes from the application to its menu bar, then to the "Playback" entry, whose first
        // child is the menu that holds the items. The result is null if there is no menu bar, no
        // such entry or no item with the title.
        auto& accessibility = *services.accessibility;
        const auto app = accessibility.application(spotify->pid());
        accessibility.setMessagingTimeout(app, 0.22);
        const auto menuBar = accessibility.attribute(app, "AXMenuBar");
        if (!menuBar)
            return nullptr;
        const auto children = [&](const ElementRef& element) {
            const auto value = accessibility.attribute(element, "AXChildren");
            return std::get<std::vector<ElementRef>>(*value);
        };
        for (const auto& top : children(std::get<ElementRef>(*menuBar)))
            if (accessibility.attribute(top, "AXTitle") == AccessibilityValue("Playback"s))
                for (const auto& item : children(children(top).at(0)))
                    if (accessibility.attribute(item, "AXTitle") == AccessibilityValue(title))
                        return item;
        return nullptr;
    }

    // Compares whole entries, argument included, as in "Seek 5000000". A match anywhere in the
    // list counts, so a test that expects the same call twice could not tell the second from the
    // first.
    bool called(const std::string& call) {
        return eventually([&] {
            const auto calls = spotify->calls();
            return std::find(calls.begin(), calls.end(), call) != calls.end();
        });
    }

    // Members are destroyed in reverse order: the services go before the preferences they point
    // to, then the fake Spotify, and the audio server and bus last. The optional ones wait for
    // SetUp, which needs the servers' addresses first.
    PrivateSessionBus bus;
    TemporaryPulseServer pulse{{{"speakers", "Speakers"}}};
    std::optional<FakeSpotify> spotify;
    platform::fake::MemoryDefaults defaults;
    std::optional<LinuxMediaServices> media;
    platform::Services services;
};

TEST_F(SpotifyOverMpris, IsReadWithItsTrackPositionProcessAndSound) {
    const auto player = spotifyPlayer();
    EXPECT_EQ(player->pid, spotify->pid());
    EXPECT_EQ(player->identity, "Spotify");
    EXPECT_EQ(player->desktopEntry, "spotify");
    EXPECT_EQ(player->metadata.title, "Never Gonna Give You Up");
    EXPECT_EQ(player->metadata.artists, std::vector<std::string>{"Rick Astley"});
    EXPECT_EQ(player->metadata.lengthMicroseconds, 213'000'000);
    g_usleep(500'000); // so that the position has run on since it was read
    // The fake's own position is the yardstick. The snapshot's must be carried forward to the
    // present to match it, since half a second has passed.
    const double truth = spotify->position();
    EXPECT_NEAR(*spotifyPlayer()->positionAt(monotonicSeconds()), truth, 0.5);

    // Its notification carries the same.
    const auto info = SpotifyMprisNotifications::userInfo(*spotifyPlayer(), monotonicSeconds());
    EXPECT_EQ(info.at("Track ID"),
              platform::NotificationValue("spotify:track:4uLU6hMCjMI75M1A2tKUQC"s));
    // 213,000,000 microseconds in the metadata become 213000 milliseconds here.
    EXPECT_EQ(info.at("Duration"), platform::NotificationValue(213000.0));

    // The application, as the workspace and the audio server see it.
    EXPECT_EQ(media->workspace().applicationProcess(spotify->pid()), spotify->pid());
    EXPECT_TRUE(eventually(
        [&] {
            for (const auto& process : services.audioSystem->processes())
                if (process.pid == spotify->pid() && process.producingOutput)
                    return true;
            return false;
        },
        20))
        << "its tone never reached the audio server";
}

TEST_F(SpotifyOverMpris, ItsPlaybackMenuAndTheMediaKeyReachIt) {
    // Looks the item up anew for each press, and is false both when the item is missing and when
    // the action fails.
    const auto pressed = [&](const std::string& title) {
        const auto item = menuItem(title);
        return item && services.accessibility->performAction(item, "AXPress");
    };
    // One press asks for a relative seek of 5 s, which MPRIS carries as 5,000,000 microseconds.
    EXPECT_TRUE(pressed("Seek Forward"));
    EXPECT_TRUE(called("Seek 5000000"));
    EXPECT_TRUE(pressed("Next"));
    EXPECT_TRUE(called("Next"));
    EXPECT_TRUE(eventually([&] { return spotifyPlayer()->metadata.title == "Take On Me"; }));
    EXPECT_TRUE(pressed("Play/Pause"));
    EXPECT_TRUE(called("PlayPause"));
    // The pause must be visible before the media key is sent; only then does the return to
    // "Playing" below show that the key had an effect.
    EXPECT_TRUE(eventually([&] { return spotifyPlayer()->playbackStatus == "Paused"; }));

    // The key goes to the player of the sounding application, or the last one playing.
    EXPECT_TRUE(services.mediaKeys->postPlayPause());
    EXPECT_TRUE(eventually([&] { return spotifyPlayer()->playbackStatus == "Playing"; }));
}

TEST_F(SpotifyOverMpris, ThePositionSliderFollowsSeeksFromTheMenu) {
    auto& accessibility = *services.accessibility;
    const auto sliderValue = [&]() -> std::optional<double> {
        const auto app = accessibility.application(spotify->pid());
        const auto windows = accessibility.attribute(app, "AXWindows");
        if (!windows)
            return std::nullopt;
        // A depth-first walk with its own stack; the first slider met ends it, even if it has no
        // value. The value is in milliseconds and is divided by 1000 to compare with the fake's
        // position in seconds.
        std::vector<ElementRef> stack = std::get<std::vector<ElementRef>>(*windows);
        while (!stack.empty()) {
            const auto element = stack.back();
            stack.pop_back();
            if (accessibility.attribute(element, "AXRole") == AccessibilityValue("AXSlider"s)) {
                const auto value = accessibility.attribute(element, "AXValue");
                return value ? std::optional(std::get<double>(*value) / 1000) : std::nullopt;
            }
            if (const auto children = accessibility.attribute(element, "AXChildren"))
                for (const auto& child : std::get<std::vector<ElementRef>>(*children))
                    stack.push_back(child);
        }
        return std::nullopt;
    };
    const double before = sliderValue().value_or(-100);
    const auto forward = menuItem("Seek Forward");
    for (int press = 0; press < 4; ++press)
        ASSERT_TRUE(accessibility.performAction(forward, "AXPress"));
    // Four presses of 5 s move the track by 20 s, and asking for more than 18 leaves some slack.
    // From 3 s, for example, the slider must pass 21 s and also lie within half a second of the
    // fake's own position.
    EXPECT_TRUE(eventually([&] {
        const auto now = sliderValue();
        return now && std::abs(*now - spotify->position()) < 0.5 && *now > before + 18;
    })) << "before "
        << before << ", now " << sliderValue().value_or(-1);
}

// playerctl, a common MPRIS client, sees the stand-in the way it sees a real player.
TEST_F(SpotifyOverMpris, AWellKnownClientTakesItForARealPlayer) {
    if (!findProgram("playerctl"))
        GTEST_SKIP() << "playerctl (Debian playerctl) is needed";
    // Failures come back as text in parentheses, so a failed comparison prints what went wrong.
    // The child process inherits the environment from SetUp and so talks to the private bus.
    const auto playerctl = [](const std::string& arguments) {
        gchar* out = nullptr;
        gint status = -1;
        // GLib splits the command by shell quoting rules without running a shell, so a format in
        // single quotes stays one argument.
        const std::string command = "playerctl --player=spotify " + arguments;
        if (!g_spawn_command_line_sync(command.c_str(), &out, nullptr, &status, nullptr))
            return std::string("(did not run)");
        std::string text = out ? out : "";
        g_free(out);
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        return status == 0 ? text : "(failed: " + text + ")";
    };
    EXPECT_EQ(playerctl("metadata --format '{{title}} / {{artist}} / {{mpris:length}}'"),
              "Never Gonna Give You Up / Rick Astley / 213000000");
    EXPECT_EQ(playerctl("status"), "Playing");
    // The leading zero leaves a number unchanged, "012.5" being 12.5, and turns a failure text
    // into 0 where stod would otherwise throw.
    EXPECT_NEAR(std::stod("0" + playerctl("position")), spotify->position(), 0.5);

    playerctl("next");
    EXPECT_TRUE(called("Next"));
    EXPECT_EQ(playerctl("metadata title"), "Take On Me");
    // Here playerctl sets an absolute position in seconds, unlike the menu's relative seeks.
    playerctl("position 100");
    EXPECT_NEAR(spotify->position(), 100, 1) << "the absolute seek did not land";
    playerctl("pause");
    EXPECT_EQ(playerctl("status"), "Paused");
}

TEST_F(SpotifyOverMpris, ASpotifyThatVanishesLeavesNothingBehind) {
    const pid_t pid = spotify->pid();
    // Shows that the menu could be reached while the process lived, which gives its absence below
    // a meaning. The pid is saved first because it is still needed after the kill.
    ASSERT_TRUE(menuItem("Next"));
    spotify->kill();
    // Only this check polls: once the watcher has dropped the player, the lookups by process and
    // by menu bar must already come back empty.
    EXPECT_TRUE(eventually([&] { return !media->mpris().player(spotifyName).has_value(); }));
    EXPECT_TRUE(media->mpris().playersOfProcess(pid).empty());
    EXPECT_FALSE(
        services.accessibility->attribute(services.accessibility->application(pid), "AXMenuBar"));
    EXPECT_FALSE(services.mediaKeys->postPlayPause()) << "no player and no display";
}

} // namespace

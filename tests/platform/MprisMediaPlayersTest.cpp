// The MPRIS players as the core sees them.
#include "platform/linux/MprisMediaPlayers.h"

#include "platform/fake/FakePlatform.h"
#include "players/PublishedPlayers.h"
#include "tests/platform/DesktopTestSupport.h"
#include "tests/platform/ScriptedMprisPlayer.h"

#include <future>
#include <gtest/gtest.h>

using platform::MediaPlayer;
using platform::linux_impl::MprisMediaPlayers;
using platform::linux_impl::MprisPlayerSnapshot;
using platform::linux_impl::MprisWatcher;
using namespace testing_support;

namespace {

// The ending ".desktop" is dropped first, then the rest is looked up. An entry that the catalogue
// does not know stands for itself, and one with nothing left after the ending gives no
// application.
TEST(MprisMediaPlayers, TheDesktopEntryNamesTheApplication) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"vlc", "org.videolan.vlc"},
        {"vlc.desktop", "org.videolan.vlc"},
        {"firefox-esr", "org.mozilla.firefox"},
        {"org.gnome.Rhythmbox3", "org.gnome.Rhythmbox3"},
        {"org.gnome.Rhythmbox3.desktop", "org.gnome.Rhythmbox3"},
        {"", std::nullopt},
        {".desktop", std::nullopt},
    };
    for (const auto& [entry, bundle] : cases)
        EXPECT_EQ(MprisMediaPlayers::bundleOfDesktopEntry(entry), bundle) << entry;
}

// The words are compared exactly, so "playing" in lower case is as unknown as an empty status;
// neither is taken for stopped.
TEST(MprisMediaPlayers, TheStatusIsOnlyWhatThePlayerSaid) {
    const std::vector<std::pair<std::string, MediaPlayer::Status>> cases{
        {"Playing", MediaPlayer::Status::playing}, {"Paused", MediaPlayer::Status::paused},
        {"Stopped", MediaPlayer::Status::stopped}, {"", MediaPlayer::Status::unknown},
        {"playing", MediaPlayer::Status::unknown},
    };
    for (const auto& [said, status] : cases) {
        MprisPlayerSnapshot player;
        player.playbackStatus = said;
        EXPECT_EQ(MprisMediaPlayers::snapshot(player).status, status) << said;
    }
}

class MprisMediaPlayersOnABus : public ::testing::Test {
protected:
    void SetUp() override {
        // A missing dbus-daemon skips the test, whereas one that is there but does not come up is
        // a failure.
        if (!PrivateSessionBus::binary())
            GTEST_SKIP() << "dbus-daemon (Debian dbus-daemon) is needed";
        ASSERT_TRUE(bus.ready());
    }

    // Asks from another thread while this one answers as the player.
    std::optional<std::int64_t> askPosition(MprisMediaPlayers& players, const std::string& id) {
        // The lambda holds references to this call's arguments. That works because get() waits for
        // the other thread before the function returns.
        auto asked = std::async(std::launch::async, [&] { return players.position(id, 2.0); });
        // A wait of zero seconds just asks whether the answer has come, so this thread stays free
        // to serve the player's side of the bus.
        pumpUntil(
            [&] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        return asked.get();
    }

    PrivateSessionBus bus;
};

TEST_F(MprisMediaPlayersOnABus, ThePositionIsAskedOfThePlayerAndNonsenseIsNone) {
    ScriptedMprisPlayer player(bus.address());
    player.service.own("org.mpris.MediaPlayer2.scripted");
    MprisWatcher watcher(MprisWatcher::Options{.address = bus.address()});
    MprisMediaPlayers players(watcher);
    // The watcher learns of the player through bus messages, so these have to be pumped before
    // there is anything to look at.
    ASSERT_TRUE(pumpUntil([&] { return players.players().size() == 1; }));
    const auto seen = players.players().front();
    EXPECT_EQ(seen.id, "org.mpris.MediaPlayer2.scripted");
    // The scripted player talks to the bus from this very process, so the process id found for it
    // is our own.
    EXPECT_EQ(seen.pid, ::getpid());
    EXPECT_EQ(seen.bundleIdentifier, "scripted");
    EXPECT_EQ(seen.title, "First");

    // The position now, not the one read when the player appeared.
    player.position = 7'000'000;
    EXPECT_EQ(askPosition(players, seen.id), 7'000'000);
    // A negative position is dropped instead of being passed on; a player that is not on the bus
    // gives none either.
    player.position = -3;
    EXPECT_EQ(askPosition(players, seen.id), std::nullopt);
    EXPECT_EQ(askPosition(players, "org.mpris.MediaPlayer2.unknown"), std::nullopt);
}

// The watcher stamps what it reads with the installed clock's media time, so the core runs a
// playing player's position on in that time: a manual clock moved by ten seconds moves the item
// by ten seconds, however much or little real time has passed.
TEST_F(MprisMediaPlayersOnABus, APlayingPositionRunsOnInTheInstalledClocksTime) {
    ScriptedMprisPlayer player(bus.address()); // playing, 30 s into 200 s
    player.service.own("org.mpris.MediaPlayer2.scripted");
    // Declared before the watcher, which keeps a pointer to its clock, so the clock is destroyed
    // after it.
    platform::fake::FakePlatform fakes;
    MprisWatcher watcher(MprisWatcher::Options{.address = bus.address(), .clock = &fakes.clock});
    MprisMediaPlayers players(watcher);
    // The fake services stay in place except for the media players, which are the real ones under
    // test. They are installed before the first read, which gets no player list passed in and so
    // depends on what is installed.
    auto set = fakes.fakeServices();
    set.mediaPlayers = &players;
    platform::install(set);
    // Has the process id and the identifier that the player is seen with on the bus, so that the
    // two can be matched.
    const auto application = fakes.workspace.add(::getpid(), "scripted", "Scripted");
    ASSERT_TRUE(pumpUntil([&] { return players.players().size() == 1; }));

    auto item = PublishedPlayers::read(application);
    ASSERT_TRUE(item);
    ASSERT_TRUE(item->playing);
    // 200 seconds less the 30 already played. After the clock has moved by 10 the position is 40
    // and 160 remain, without a new message from the player.
    EXPECT_DOUBLE_EQ(item->remaining, 170);
    fakes.clock.advance(10);
    item = PublishedPlayers::read(application);
    ASSERT_TRUE(item);
    EXPECT_DOUBLE_EQ(item->remaining, 160);
}

} // namespace

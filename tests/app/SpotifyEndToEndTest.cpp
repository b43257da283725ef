// The controller against the stand-in Spotify through the real Linux media services: what the
// panel shows, and its buttons and scrubber reaching the player.
#include "tests/app/SpotifyDesktop.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

constexpr double firstTrackLength = 213;
constexpr const char* firstTrackPath = "/com/spotify/track/4uLU6hMCjMI75M1A2tKUQC";

class SpotifyEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto missing = SpotifyDesktop::missingPeer())
            GTEST_SKIP() << *missing;
        desktop.emplace();
        ASSERT_TRUE(desktop->peersReady());
        desktop->start();
        ASSERT_TRUE(pumpUntil([&] { return desktop->shows("Never Gonna Give You Up"); }, 20))
            << "the panel never showed the playing track";
    }

    FakeSpotify& spotify() { return *desktop->spotify; }
    const std::optional<MediaItem>& shown() const { return desktop->shown(); }

    // Where the panel's scrubber stands now.
    double shownPosition() const { return desktop->app->notch().displayedElapsed(*shown()); }

    long callsOf(const std::string& call) {
        const auto calls = spotify().calls();
        return std::count(calls.begin(), calls.end(), call);
    }

    std::optional<SpotifyDesktop> desktop;
};

TEST_F(SpotifyEndToEnd, ThePanelShowsTheTrackWhereItPlays) {
    const auto& item = *shown();
    EXPECT_EQ(item.bundle, "com.spotify.client");
    EXPECT_EQ(item.identity, "spotify:track:4uLU6hMCjMI75M1A2tKUQC");
    EXPECT_EQ(item.subtitle, "Rick Astley");
    EXPECT_NEAR(item.duration, firstTrackLength, 0.01);
    EXPECT_TRUE(item.playing);
    EXPECT_TRUE(item.canControl);

    // The panel's clock and the player's agree once the position has run on for a while.
    pumpUntil([] { return false; }, 1.5);
    EXPECT_NEAR(shownPosition(), spotify().position(), 0.5);
}

TEST_F(SpotifyEndToEnd, PlayPauseAndNextReachThePlayerAndThePanelFollows) {
    desktop->app->notch().onPlayback(PlaybackCommand::toggle);
    EXPECT_TRUE(pumpUntil([&] { return callsOf("PlayPause") == 1; }));
    EXPECT_TRUE(pumpUntil([&] { return shown() && !shown()->playing; }))
        << "the panel still shows the track playing";

    desktop->app->notch().onPlayback(PlaybackCommand::toggle);
    EXPECT_TRUE(pumpUntil([&] { return callsOf("PlayPause") == 2; }));
    EXPECT_TRUE(pumpUntil([&] { return shown() && shown()->playing; }));

    desktop->app->notch().onPlayback(PlaybackCommand::forward);
    EXPECT_TRUE(pumpUntil([&] { return callsOf("Next") == 1; }));
    EXPECT_TRUE(pumpUntil([&] { return desktop->shows("Take On Me"); }, 15));
    EXPECT_EQ(shown()->subtitle, "a-ha");
}

// From 10 s to 100 s is 18 presses of Spotify's 5-second seek; they go out in one burst, and
// the panel shows the position the player reached.
TEST_F(SpotifyEndToEnd, ASeekFromTenToOneHundredSecondsLandsThere) {
    ASSERT_TRUE(spotify().setPosition(firstTrackPath, 10));
    ASSERT_TRUE(pumpUntil([&] { return shownPosition() < 13; }))
        << "the panel never saw the player at 10 s";

    desktop->app->notch().onSeek(100);
    EXPECT_TRUE(pumpUntil([&] { return std::abs(spotify().position() - 100) < 5; }, 15))
        << "the player is at " << spotify().position() << " s";
    const long presses = callsOf("Seek 5000000");
    EXPECT_GE(presses, 17);
    EXPECT_LE(presses, 19);
    EXPECT_EQ(callsOf("Seek -5000000"), 0);
    EXPECT_TRUE(pumpUntil([&] { return std::abs(shownPosition() - spotify().position()) < 1; }))
        << "the panel shows " << shownPosition() << " s";
}

// Another Spotify of the same user started first, one that is not on this session's bus (the
// program in a second login, a copy left running): the panel still reads and controls the one
// that is.
class SpotifyEndToEndBesideAnother : public SpotifyEndToEnd {
protected:
    void SetUp() override {
        const auto sleep = findProgram("sleep");
        ASSERT_TRUE(sleep);
        other.emplace(
            std::vector<std::string>{copyProgramAs(*sleep, otherFolder.path() / "spotify"), "600"});
        ASSERT_TRUE(other->running());
        SpotifyEndToEnd::SetUp();
    }

    TemporaryDirectory otherFolder;
    std::optional<ChildProcess> other;
};

TEST_F(SpotifyEndToEndBesideAnother, ThePanelControlsTheSpotifyOnItsOwnBus) {
    EXPECT_EQ(shown()->subtitle, "Rick Astley");
    desktop->app->notch().onPlayback(PlaybackCommand::forward);
    EXPECT_TRUE(pumpUntil([&] { return callsOf("Next") == 1; }));
    EXPECT_TRUE(pumpUntil([&] { return desktop->shows("Take On Me"); }, 15));
}

// A player that is gone shows paused for the hold, then the panel leaves the screen.
TEST_F(SpotifyEndToEnd, ASpotifyThatQuitsIsShownPausedThenThePanelLeaves) {
    auto* panel = desktop->fake.panels.last;
    const auto frame = [&] {
        if (auto* link = panel->link(); link && !link->paused())
            link->tick(platform::services().clock->mediaTime());
        return panel->visible();
    };
    ASSERT_TRUE(pumpUntil(frame)) << "the panel never came on screen";

    spotify().kill();
    EXPECT_TRUE(pumpUntil([&] { return !shown()->playing; }, 10)) << "still shown playing";
    EXPECT_TRUE(pumpUntil([&] { return !frame(); }, 15)) << "the panel stayed on screen";
}

} // namespace

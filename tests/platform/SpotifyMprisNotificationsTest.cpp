/*
 * Checks how a player snapshot turns into Spotify's notification dictionary, and that the live
 * path delivers it. The first two tests call userInfo directly with fixed times, so their results
 * are exact. The last one runs the chain on a private bus: MprisWatcher sees the players,
 * SpotifyMprisNotifications picks Spotify's, and its callback posts to MprisPlaybackNotifications,
 * whose observer collects the dictionaries. Bus traffic needs the main loop, so each step there is
 * awaited with pumpUntil.
 */
#include "platform/linux/SpotifyMprisNotifications.h"

#include "platform/linux/GLibDispatch.h"
#include "platform/linux/LinuxClock.h"
#include "platform/linux/MprisPlaybackNotifications.h"
#include "tests/platform/DesktopTestSupport.h"
#include "tests/platform/ScriptedMprisPlayer.h"

#include <gtest/gtest.h>

using platform::UserInfo;
using platform::linux_impl::GLibDispatch;
using platform::linux_impl::monotonicSeconds;
using platform::linux_impl::MprisPlaybackNotifications;
using platform::linux_impl::MprisPlayerSnapshot;
using platform::linux_impl::MprisWatcher;
using platform::linux_impl::SpotifyMprisNotifications;
using namespace testing_support;
using namespace std::string_literals;

namespace {

// A playing track that was 30 s in when observed at second 100. Callers choose the time they ask
// for, and the expected position follows from the difference.
MprisPlayerSnapshot spotify(std::string trackId, std::string url = {}) {
    MprisPlayerSnapshot player;
    player.busName = SpotifyMprisNotifications::busName;
    player.playbackStatus = "Playing";
    player.metadata.trackId = std::move(trackId);
    player.metadata.url = std::move(url);
    player.metadata.title = "Song";
    player.metadata.artists = {"First", "Second"};
    player.metadata.albumArtists = {"Band"};
    player.metadata.lengthMicroseconds = 215'000'000;
    player.positionMicroseconds = 30'000'000;
    player.positionObservedAt = 100;
    return player;
}

// An id in path or URI form gives the URI directly. Where the id names no track, the URL decides:
// an open.spotify.com link becomes a URI without its "?si=x" query, and a foreign URL passes
// unchanged. With neither, or with nothing after "track/", the key is left out.
TEST(SpotifyMprisNotifications, TrackIdsOfEveryFormBecomeSpotifyUris) {
    const struct {
        const char* trackId;
        const char* url;
        std::optional<std::string> expected;
    } cases[] = {
        {"/com/spotify/track/4uLU6hMCjMI75M1A2tKUQC", "", "spotify:track:4uLU6hMCjMI75M1A2tKUQC"},
        {"spotify:track:4uLU6hMCjMI75M1A2tKUQC", "", "spotify:track:4uLU6hMCjMI75M1A2tKUQC"},
        {"/com/spotify/episode/0Q86acNRm6V9GYx55SXKwf", "",
         "spotify:episode:0Q86acNRm6V9GYx55SXKwf"},
        {"/org/mpris/MediaPlayer2/TrackList/NoTrack",
         "https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC?si=x",
         "spotify:track:4uLU6hMCjMI75M1A2tKUQC"},
        {"", "https://example.org/stream", "https://example.org/stream"},
        {"/org/mpris/MediaPlayer2/TrackList/NoTrack", "", std::nullopt},
        {"/com/spotify/track/", "", std::nullopt},
    };
    for (const auto& test : cases) {
        const auto info = SpotifyMprisNotifications::userInfo(spotify(test.trackId, test.url), 100);
        const auto found = info.find("Track ID");
        if (!test.expected)
            EXPECT_EQ(found, info.end()) << test.trackId;
        else if (found == info.end())
            ADD_FAILURE() << "no Track ID for " << test.trackId;
        else
            EXPECT_EQ(std::get<std::string>(found->second), *test.expected) << test.trackId;
    }
}

TEST(SpotifyMprisNotifications, UserInfoCarriesTheTrackAndTheRunningPosition) {
    const auto info = SpotifyMprisNotifications::userInfo(
        spotify("/com/spotify/track/4uLU6hMCjMI75M1A2tKUQC"), 110);
    // Asked at 110, ten seconds after the observation, the position is 30 + 10 = 40 s. The
    // duration is in milliseconds, so 215,000,000 microseconds become 215000. Of the two artists
    // only the first is carried.
    const UserInfo expected{{"Track ID", "spotify:track:4uLU6hMCjMI75M1A2tKUQC"s},
                            {"Name", "Song"s},
                            {"Artist", "First"s},
                            {"Album Artist", "Band"s},
                            {"Duration", 215000.0},
                            {"Playback Position", 40.0},
                            {"Player State", "Playing"s}};
    EXPECT_EQ(info, expected);

    // Unknown values leave their keys out instead of appearing as empty text or zero.
    MprisPlayerSnapshot bare;
    bare.playbackStatus = "Paused";
    EXPECT_EQ(SpotifyMprisNotifications::userInfo(bare, 110),
              (UserInfo{{"Player State", "Paused"s}}));
}

TEST(SpotifyMprisNotifications, EveryChangeOfSpotifysPlayerIsPostedOnTheMainThread) {
    if (!PrivateSessionBus::binary())
        GTEST_SKIP() << "dbus-daemon (Debian dbus-daemon) is needed";
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.ready());
    GLibDispatch dispatch;
    MprisPlaybackNotifications notifications(dispatch);
    MprisWatcher watcher(MprisWatcher::Options{.address = bus.address()});
    SpotifyMprisNotifications spotifyNotifications(
        watcher, [&](const UserInfo& info) { notifications.post(info); });
    // Declared before the subscription, whose callback writes to it, so that it is destroyed after
    // it.
    std::vector<UserInfo> posted;
    auto subscription =
        notifications.observeSpotify([&](const UserInfo& info) { posted.push_back(info); });

    // Another player is not Spotify.
    ScriptedMprisPlayer other(bus.address());
    // Waiting until the watcher knows this player matters: otherwise its absence from the posts
    // could just mean that it had not been seen yet.
    other.service.own("org.mpris.MediaPlayer2.other");
    ASSERT_TRUE(
        pumpUntil([&] { return watcher.player("org.mpris.MediaPlayer2.other").has_value(); }));

    // Held by pointer so that the test can end it midway. Its fields are set before it takes the
    // name, and its title differs from the other player's default "First", which tells the two
    // apart.
    auto player = std::make_unique<ScriptedMprisPlayer>(bus.address());
    player->trackId = "/com/spotify/track/4uLU6hMCjMI75M1A2tKUQC";
    player->title = "Song";
    player->service.own(SpotifyMprisNotifications::busName);
    // Empty both before the first post and when the key is missing, so it can be polled from the
    // start.
    const auto last = [&](const char* key) -> std::optional<platform::NotificationValue> {
        if (posted.empty() || !posted.back().contains(key))
            return std::nullopt;
        return posted.back().find(key)->second;
    };
    ASSERT_TRUE(pumpUntil([&] { return last("Name") == platform::NotificationValue("Song"s); }));
    for (const auto& info : posted)
        EXPECT_NE(info.find("Name")->second, platform::NotificationValue("First"s))
            << "the other player's track";
    EXPECT_EQ(last("Track ID"),
              platform::NotificationValue("spotify:track:4uLU6hMCjMI75M1A2tKUQC"s));
    EXPECT_NEAR(std::get<double>(*last("Playback Position")), 30.0, 0.5);

    // Only the signal says "Paused"; the player's status field still reads "Playing", so the
    // change has to come from the signal's own values.
    player->changed(properties({{"PlaybackStatus", g_variant_new_string("Paused")}}));
    ASSERT_TRUE(
        pumpUntil([&] { return last("Player State") == platform::NotificationValue("Paused"s); }));

    // The whole dictionary is compared, so a stopped post that still carried a track or position
    // would not match.
    player.reset(); // Spotify quits
    ASSERT_TRUE(pumpUntil([&] {
        return !posted.empty() && posted.back() == UserInfo{{"Player State", "Stopped"s}};
    }));
}

} // namespace

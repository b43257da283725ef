/*
 * Checks the playback state kept for Spotify: decoding it from a notification, giving it an
 * identity, and working out the position as time passes. A SpotifyPlayback holds the position as
 * of a moment on the platform clock and adds the time since then while it is playing. The tests
 * therefore advance the fake clock instead of waiting, and the order of constructing, advancing
 * and reading decides the expected numbers.
 */
#include "media/SpotifyPlayback.h"

#include "platform/fake/FakePlatform.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace std::string_literals;

namespace {

class SpotifyPlaybackTest : public ::testing::Test {
protected:
    platform::fake::FakePlatform platform;
};

// Duration arrives in milliseconds and position in seconds, so 215000 becomes 215 while 30 stays
// 30. The state is compared without regard to case, and the album artist is used because no artist
// is given.
TEST_F(SpotifyPlaybackTest, NotificationDecodesTrackTimingAndState) {
    const auto playback = SpotifyPlayback::fromUserInfo({{"Track ID", "spotify:track:abc"s},
                                                         {"Name", "Song"s},
                                                         {"Album Artist", "Band"s},
                                                         {"Duration", 215000.0},
                                                         {"Playback Position", 30.0},
                                                         {"Player State", "PLAYING"s}});
    ASSERT_TRUE(playback);
    EXPECT_EQ(playback->identity, "spotify:track:abc");
    EXPECT_EQ(playback->artworkResource, "spotify:track:abc");
    EXPECT_EQ(playback->title, "Song");
    EXPECT_EQ(playback->artist, "Band");
    EXPECT_DOUBLE_EQ(playback->duration, 215);
    EXPECT_DOUBLE_EQ(playback->position, 30);
    EXPECT_TRUE(playback->playing);
}

// Outside input of every wrong shape loses details, never the program.
TEST_F(SpotifyPlaybackTest, NotificationWithMissingOrWrongValues) {
    // The defaults describe a playback with nothing usable beyond its title and identity, so a
    // case lists further values only when it expects some.
    struct Case {
        const char* name;
        platform::UserInfo info;
        bool decoded;
        std::string artist = "Spotify";
        double duration = 0;
        double position = 0;
        bool playing = false;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // Only a text track ID and a non-empty name are required. Any other value of the wrong type,
    // or a number that is negative, infinite or not a number, falls back to its default instead of
    // rejecting the notification.
    const Case cases[] = {
        {"no name", {{"Track ID", "spotify:track:abc"s}, {"Player State", "Paused"s}}, false},
        {"empty name", {{"Track ID", "spotify:track:abc"s}, {"Name", ""s}}, false},
        {"no track id", {{"Name", "Song"s}}, false},
        {"track id as a number", {{"Track ID", 4.0}, {"Name", "Song"s}}, false},
        {"bare minimum", {{"Track ID", "x"s}, {"Name", "Song"s}}, true},
        {"numbers as texts",
         {{"Track ID", "x"s},
          {"Name", "Song"s},
          {"Duration", "215000"s},
          {"Playback Position", "3"s}},
         true},
        {"artist as a flag, state as a number",
         {{"Track ID", "x"s}, {"Name", "Song"s}, {"Artist", true}, {"Player State", 1.0}},
         true},
        {"negative and unbounded numbers",
         {{"Track ID", "x"s}, {"Name", "Song"s}, {"Duration", -5.0}, {"Playback Position", nan}},
         true},
        {"infinite duration",
         {{"Track ID", "x"s},
          {"Name", "Song"s},
          {"Duration", infinity},
          {"Playback Position", -3.0}},
         true},
        {"artist before album artist",
         {{"Track ID", "x"s},
          {"Name", "Song"s},
          {"Artist", "A"s},
          {"Album Artist", "B"s},
          {"Player State", "playing"s}},
         true,
         "A",
         0,
         0,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto playback = SpotifyPlayback::fromUserInfo(c.info);
        ASSERT_EQ(playback.has_value(), c.decoded);
        if (!playback)
            continue;
        EXPECT_EQ(playback->artist, c.artist);
        EXPECT_EQ(playback->duration, c.duration);
        EXPECT_EQ(playback->position, c.position);
        EXPECT_EQ(playback->playing, c.playing);
        // Holds even where the duration is 0 because it was missing or unusable.
        EXPECT_GE(playback->media(true).remaining, 0);
    }
}

TEST_F(SpotifyPlaybackTest, IdentityIsTheTrackOrEpisodeURIElseComposed) {
    struct Case {
        std::optional<std::string> resource;
        std::string identity;
    };
    // Only track and episode URIs serve as identity directly. Otherwise it is composed of a
    // prefix, the resource, artist, title and duration; a missing resource leaves its place empty,
    // which gives the double colon.
    const Case cases[] = {
        {"spotify:track:4uLU6hMCjMI75M1A2tKUQC"s, "spotify:track:4uLU6hMCjMI75M1A2tKUQC"},
        {"spotify:episode:4uLU6hMCjMI75M1A2tKUQC"s, "spotify:episode:4uLU6hMCjMI75M1A2tKUQC"},
        {"spotify:album:4uLU6hMCjMI75M1A2tKUQC"s,
         "spotify-player:spotify:album:4uLU6hMCjMI75M1A2tKUQC:M83:Midnight City:243.5"},
        {std::nullopt, "spotify-player::M83:Midnight City:243.5"},
    };
    for (const auto& c : cases) {
        const SpotifyPlayback playback("Midnight City", "M83", 243.5, 10, true, c.resource);
        EXPECT_EQ(playback.identity, c.identity);
    }
}

TEST_F(SpotifyPlaybackTest, MediaExtrapolatesWhilePlayingAndStopsAtTheEnd) {
    SpotifyPlayback playback("Song", "Band", 215, 30, true, "spotify:track:abc"s);
    platform.clock.advance(10);
    auto item = playback.media(true);
    EXPECT_EQ(item.bundle, "com.spotify.client");
    // Started at 30 and read 10 seconds later, the position is 40, which leaves 175.
    EXPECT_DOUBLE_EQ(item.remaining, 215 - 40);
    EXPECT_EQ(item.artworkResource, "spotify:track:abc");
    EXPECT_TRUE(item.canControl);

    // Clock steps add up, so the position would now be 540; it is held at the duration and nothing
    // remains.
    platform.clock.advance(500);
    EXPECT_DOUBLE_EQ(playback.media(false).remaining, 0);

    SpotifyPlayback paused("Song", "Band", 215, 30, false, std::nullopt);
    platform.clock.advance(10);
    // Time does not count while paused: 215 minus 30 is 185, even after the clock moved.
    EXPECT_DOUBLE_EQ(paused.media(true).remaining, 185);

    const SpotifyPlayback beyond("Song", "Band", 215, 300, false, std::nullopt);
    EXPECT_DOUBLE_EQ(beyond.position, 215);
}

TEST_F(SpotifyPlaybackTest, StopFreezesWherePlaybackGotTo) {
    // Stopping 12 seconds after position 30 stores 42. A second stop must not add the 50 seconds
    // that passed in between, and the remaining time is then 215 minus 42.
    SpotifyPlayback playback("Song", "Band", 215, 30, true, std::nullopt);
    platform.clock.advance(12);
    playback.stop();
    EXPECT_FALSE(playback.playing);
    EXPECT_DOUBLE_EQ(playback.position, 42);
    platform.clock.advance(50);
    playback.stop();
    EXPECT_DOUBLE_EQ(playback.position, 42);
    EXPECT_DOUBLE_EQ(playback.media(true).remaining, 173);

    // Seeking keeps the position between 0 and the duration, so 500 becomes 215 and -4 becomes 0.
    playback.seek(500);
    EXPECT_DOUBLE_EQ(playback.position, 215);
    playback.seek(-4);
    EXPECT_DOUBLE_EQ(playback.position, 0);
}

TEST_F(SpotifyPlaybackTest, MatchingAndNavigation) {
    // Each call stamps a new playback with the current clock time, so where a test calls it
    // relative to advance() matters.
    const auto track = [](std::string id, double position, bool playing = true) {
        return SpotifyPlayback("Song", "Band", 200, position, playing, std::move(id));
    };
    // An album URI gives only a composed identity, so comparing with a track has to rely on title,
    // artist and duration. The 0.4 second difference to 200 is accepted, the 1.5 second one is
    // not.
    const SpotifyPlayback composed("Song", "Band", 200.4, 31, true, "spotify:album:x"s);
    const SpotifyPlayback composedLonger("Song", "Band", 201.5, 31, true, "spotify:album:x"s);
    const SpotifyPlayback composedOther("Other", "Band", 200, 31, true, "spotify:album:x"s);

    EXPECT_TRUE(track("spotify:track:a", 0).matches(track("spotify:track:a", 90)));
    EXPECT_FALSE(track("spotify:track:a", 0).matches(track("spotify:track:b", 0)));
    EXPECT_TRUE(track("spotify:track:a", 0).matches(composed));
    // The same pair the other way round: the result must not depend on which side has the track
    // URI.
    EXPECT_TRUE(composed.matches(track("spotify:track:a", 0)));
    EXPECT_FALSE(track("spotify:track:a", 0).matches(composedLonger));
    EXPECT_FALSE(track("spotify:track:a", 0).matches(composedOther));

    // Seen 10 s after a playing previous at 30: it is expected at 40.
    const auto previous = track("spotify:track:a", 30);
    platform.clock.advance(10);
    // 40.8 is only 0.8 away from the expected 40 and counts as ordinary progress, whereas 45 and 0
    // are jumps. A different track confirms the navigation even at exactly 40.
    EXPECT_FALSE(track("spotify:track:a", 40.8).confirmsNavigation(previous));
    EXPECT_TRUE(track("spotify:track:a", 45).confirmsNavigation(previous));
    EXPECT_TRUE(track("spotify:track:a", 0).confirmsNavigation(previous));
    EXPECT_TRUE(track("spotify:track:b", 40).confirmsNavigation(previous));
    // A paused previous stays where it was.
    const auto paused = track("spotify:track:a", 30, false);
    platform.clock.advance(10);
    EXPECT_FALSE(track("spotify:track:a", 30.5).confirmsNavigation(paused));
    // 40 would be ordinary progress for a playing track, but the paused one is still expected at
    // 30, so this is a jump.
    EXPECT_TRUE(track("spotify:track:a", 40).confirmsNavigation(paused));
}

} // namespace

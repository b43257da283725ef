// Players that publish themselves (MPRIS): the item, the choice among several, control and seek,
// against scripted players.
#include "players/PublishedPlayers.h"

#include "platform/fake/FakePlatform.h"
#include "players/DesktopMedia.h"
#include "players/LocalFile.h"
#include "tests/support/TemporaryDirectory.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

using platform::MediaPlayer;
using Status = MediaPlayer::Status;

namespace {

// These three pids are fixed so that a player can be tied to an application by process alone. The
// helper is not added to the workspace; the test with several players links it to browserPid
// through audioSystem.responsible.
constexpr pid_t vlcPid = 700;
constexpr pid_t browserPid = 710;
constexpr pid_t browserHelperPid = 711;

// The baseline the tests alter one field at a time: playing at normal rate, 10 s into 200 s, with
// the position observed at the given time. Since canGoPrevious is false, the controls expected
// from an unchanged player are seek and next.
MediaPlayer vlcPlayer(double now) {
    return MediaPlayer{.id = "org.mpris.MediaPlayer2.vlc",
                       .pid = vlcPid,
                       .name = "VLC media player",
                       .bundleIdentifier = "org.videolan.vlc",
                       .status = Status::playing,
                       .trackId = "/org/videolan/vlc/playlist/3",
                       .title = "Tone",
                       .artists = {"Generator", "Lab"},
                       .url = "https://example.org/tone.mp3",
                       .artURL = "https://example.org/cover.jpg",
                       .lengthMicroseconds = 200'000'000,
                       .canControl = true,
                       .canPlay = true,
                       .canPause = true,
                       .canGoNext = true,
                       .canGoPrevious = false,
                       .canSeek = true,
                       .rate = 1,
                       .positionMicroseconds = 10'000'000,
                       .positionObservedAt = now,
                       .changedAt = now};
}

// Platform has to stay the first member: the applications below it are made by calls into
// platform.workspace, and members are initialised in the order they are declared.
class PublishedPlayersTest : public ::testing::Test {
protected:
    platform::fake::FakePlatform platform;
    platform::RunningApplication vlcApp =
        platform.workspace.add(vlcPid, std::string("org.videolan.vlc"), "VLC");
    platform::RunningApplication browserApp =
        platform.workspace.add(browserPid, std::string("org.mozilla.firefox"), "Firefox");

    double now() { return platform.clock.mediaTime(); }
    // Gives the listed player itself, so a change made through it shows in the next read. The
    // player must be listed under this id at the time of the call, and the reference should be
    // fetched again after the list is replaced.
    MediaPlayer& vlc() { return *platform.mediaPlayers.find("org.mpris.MediaPlayer2.vlc"); }
    void SetUp() override { platform.mediaPlayers.list = {vlcPlayer(now())}; }
    // Uses EXPECT_TRUE because the ASSERT macros return without a value, which a method returning
    // an item cannot do. When nothing is read, an empty item is returned and the caller's own
    // checks go on to fail.
    MediaItem readVlc() {
        auto item = DesktopMedia::read(vlcApp);
        EXPECT_TRUE(item);
        return item.value_or(MediaItem{});
    }
};

TEST_F(PublishedPlayersTest, VlcIsReadFromItsPlayerWithoutConnectingIt) {
    platform.clock.advance(5);
    const auto item = readVlc();
    EXPECT_EQ(item.bundle, "org.videolan.vlc");
    EXPECT_EQ(item.title, "Tone");
    EXPECT_EQ(item.subtitle, "Generator, Lab");
    // The player states its length in microseconds and the item in seconds: 200'000'000 becomes
    // 200.
    EXPECT_DOUBLE_EQ(item.duration, 200);
    EXPECT_DOUBLE_EQ(item.remaining, 185); // 10 s read 5 s ago, still playing
    EXPECT_TRUE(item.playing);
    EXPECT_TRUE(item.canControl);
    EXPECT_EQ(item.artworkURL, "https://example.org/cover.jpg");
    EXPECT_EQ(item.desktop,
              (DesktopMedia::Controls{.seek = true, .previous = false, .next = true}));
    EXPECT_TRUE(DesktopMedia::canAutomate(vlcApp, false));

    // A new item is a new identity; the same item read again is not.
    EXPECT_EQ(readVlc().identity, item.identity);
    // Title, artists and address stay as they were, so the track id alone must be enough to make a
    // new identity.
    vlc().trackId = "/org/videolan/vlc/playlist/4";
    EXPECT_NE(readVlc().identity, item.identity);
}

// mpv with its MPRIS plugin publishes a player: that is the item, with its controls and seek,
// though no IPC socket is set up.
TEST_F(PublishedPlayersTest, MpvThatPublishesAPlayerIsReadAndControlledThroughIt) {
    constexpr pid_t mpvPid = 720;
    const auto mpvApp = platform.workspace.add(mpvPid, std::string("com.colliderli.iina"), "mpv");
    MediaPlayer mpv = vlcPlayer(now());
    mpv.id = "org.mpris.MediaPlayer2.mpv";
    mpv.pid = mpvPid;
    mpv.name = "mpv Media Player";
    mpv.bundleIdentifier = "com.colliderli.iina";
    mpv.title = "Song";
    // Replaces the VLC player from SetUp, so what is read and called below can only come from mpv.
    platform.mediaPlayers.list = {mpv};

    const auto item = DesktopMedia::read(mpvApp);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->bundle, "com.colliderli.iina");
    EXPECT_EQ(item->title, "Song");
    EXPECT_EQ(item->subtitle, "Generator, Lab");
    EXPECT_DOUBLE_EQ(item->duration, 200);
    EXPECT_TRUE(item->canControl);
    EXPECT_EQ(item->desktop,
              (DesktopMedia::Controls{.seek = true, .previous = false, .next = true}));
    EXPECT_TRUE(DesktopMedia::canAutomate(mpvApp, false)) << "no consent needed to control it";

    // The player is playing and the wanted state is false, so a plain pause is expected and not
    // playPause.
    EXPECT_TRUE(DesktopMedia::control(*item, PlaybackCommand::toggle, false));
    EXPECT_TRUE(DesktopMedia::seek(*item, 42));
    // Compares the whole log in order, which also shows that reading and canAutomate called
    // nothing on the player. The 42 s arrive as 42'000'000 microseconds, with the track id taken
    // over from vlcPlayer.
    EXPECT_EQ(platform.mediaPlayers.calls,
              (std::vector<std::string>{"pause org.mpris.MediaPlayer2.mpv",
                                        "setPosition org.mpris.MediaPlayer2.mpv "
                                        "/org/videolan/vlc/playlist/3 42000000"}));
}

// Every case reads 5 s after the position was observed. Unchanged, that leaves 200 - (10 + 5) =
// 185 s; at twice the rate 200 - (10 + 10) = 180. Paused, at a negative rate, or with a position
// observed in the future, no time is added and 190 s remain.
TEST_F(PublishedPlayersTest, TheItemFollowsWhatThePlayerSays) {
    struct Case {
        const char* name;
        std::function<void(MediaPlayer&)> change;
        double remaining;
        DesktopMedia::Controls controls;
    };
    // Means everything the baseline player allows, so previous is false here too.
    const DesktopMedia::Controls all{.seek = true, .previous = false, .next = true};
    // A player that cannot be controlled still gives an item with controls, all at their defaults.
    // An item whose controls are absent would not compare equal to this.
    const DesktopMedia::Controls none{};
    const std::vector<Case> cases{
        {"paused: the position stands still", [](MediaPlayer& p) { p.status = Status::paused; },
         190, all},
        {"twice the rate", [](MediaPlayer& p) { p.rate = 2; }, 180, all},
        {"a rate below zero does not run backwards", [](MediaPlayer& p) { p.rate = -1; }, 190, all},
        {"a position past the end", [](MediaPlayer& p) { p.positionMicroseconds = 900'000'000; }, 0,
         all},
        {"a position read after now", [](MediaPlayer& p) { p.positionObservedAt += 60; }, 190, all},
        {"no position", [](MediaPlayer& p) { p.positionMicroseconds.reset(); }, 200, all},
        {"no length: a stream",
         [](MediaPlayer& p) { p.lengthMicroseconds.reset(); },
         0,
         {.seek = false, .previous = false, .next = true}},
        {"cannot seek",
         [](MediaPlayer& p) { p.canSeek = false; },
         185,
         {.seek = false, .previous = false, .next = true}},
        {"no track id: nowhere to tell it to go",
         [](MediaPlayer& p) { p.trackId.clear(); },
         185,
         {.seek = false, .previous = false, .next = true}},
        {"cannot be controlled", [](MediaPlayer& p) { p.canControl = false; }, 185, none},
        {"previous but no next",
         [](MediaPlayer& p) {
             // Both flags are turned round from the baseline, so the case fails if the two
             // directions are mixed up or read from one flag.
             p.canGoPrevious = true;
             p.canGoNext = false;
         },
         185,
         {.seek = true, .previous = true, .next = false}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // The clock keeps running from case to case, so the player is made anew with the current
        // time. With the old observation time the second case would see 10 s gone by and not 5.
        platform.mediaPlayers.list = {vlcPlayer(now())};
        test.change(vlc());
        platform.clock.advance(5);
        const auto item = readVlc();
        EXPECT_DOUBLE_EQ(item.remaining, test.remaining);
        EXPECT_EQ(item.desktop, test.controls);
    }
}

TEST_F(PublishedPlayersTest, TitlesAndSubtitlesFallBackToWhatIsKnown) {
    testing_support::TemporaryDirectory dir;
    // The name holds a space and goes into the address below unescaped; the title must still come
    // out as the full file name.
    const std::string file = dir.file("My Song.mp3");
    std::ofstream(file) << "not really";

    // Empties each field that has a fallback: the title then comes from the file's name, the
    // subtitle from the player's name instead of the artists, and the artwork from the file
    // itself.
    vlc().title.clear();
    vlc().artists.clear();
    vlc().url = "file://" + file;
    vlc().artURL.clear();
    auto item = readVlc();
    EXPECT_EQ(item.title, "My Song.mp3");
    EXPECT_EQ(item.subtitle, "VLC media player");
    // Without a picture of its own the file's embedded artwork is tried.
    EXPECT_EQ(item.localArtworkURL, LocalFile::readableFileURL(file));
    EXPECT_FALSE(item.artworkURL);

    // Nothing at all to show: no item, and neither is there for a stopped player.
    vlc().url.clear();
    EXPECT_FALSE(DesktopMedia::read(vlcApp));
    // The title is put back first, so that the stopped status is the only reason left for there
    // being no item.
    vlc().title = "Tone";
    vlc().status = Status::stopped;
    EXPECT_FALSE(DesktopMedia::read(vlcApp));
}

TEST_F(PublishedPlayersTest, OnlySecureDownloadsAndRegularFilesAreArtwork) {
    testing_support::TemporaryDirectory dir;
    const std::string picture = dir.file("cover.png");
    std::ofstream(picture) << "png";
    const std::string pipe = dir.file("pipe");
    // Opening a pipe to read can block until someone writes to it, so it has to be told apart from
    // a regular file. Without the assertion, a pipe that was never made would pass as just another
    // missing file.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);

    // An absent result means that only the artwork is left out: readVlc still expects an item for
    // every address.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"https://example.org/a.jpg", "https://example.org/a.jpg"},
        {"http://example.org/a.jpg", std::nullopt},
        {"file://" + picture, "file://" + picture},
        {"file://" + pipe, std::nullopt},
        {"file://" + dir.path().string(), std::nullopt},
        {"file://" + dir.file("missing.png"), std::nullopt},
        {"data:image/png;base64,AAAA", std::nullopt},
        {picture, std::nullopt}, // not a URL
    };
    for (const auto& [url, expected] : cases) {
        SCOPED_TRACE(url);
        vlc().artURL = url;
        EXPECT_EQ(readVlc().artworkURL, expected);
    }
}

TEST_F(PublishedPlayersTest, OfSeveralPlayersThePlayingOneThenTheLatestChangedIsShown) {
    // Makes the browser answer for its helper process, which is what lets the helper's player
    // count as the browser's in the fourth case.
    platform.audioSystem.responsible[browserHelperPid] = browserPid;
    // The id doubles as the title, so the title of the item read tells which player was chosen.
    // The change times are small made-up numbers that matter only in comparison with each other.
    auto tab = [&](const char* id, pid_t pid, Status status, double changedAt) {
        auto player = vlcPlayer(now());
        player.id = id;
        player.pid = pid;
        player.title = id;
        player.status = status;
        player.changedAt = changedAt;
        return player;
    };
    struct Case {
        const char* name;
        std::vector<MediaPlayer> players;
        std::optional<std::string> shown;
    };
    // The winner comes first in the first two lists and second in the third, so always taking the
    // first or the last player would fail.
    const std::vector<Case> cases{
        {"the playing one, though the other changed later",
         {tab("a", browserPid, Status::playing, 1), tab("b", browserPid, Status::paused, 2)},
         "a"},
        {"both paused: the later changed",
         {tab("a", browserPid, Status::paused, 3), tab("b", browserPid, Status::paused, 2)},
         "a"},
        {"both playing: the later changed",
         {tab("a", browserPid, Status::playing, 1), tab("b", browserPid, Status::playing, 2)},
         "b"},
        {"one published by the browser's helper process",
         {tab("helper", browserHelperPid, Status::playing, 1)},
         "helper"},
        {"another program's player is not the browser's",
         {tab("other", vlcPid, Status::playing, 1)},
         std::nullopt},
        {"a player whose process is unknown",
         {tab("unknown", -1, Status::playing, 1)},
         std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        platform.mediaPlayers.list = test.players;
        const auto item = DesktopMedia::read(browserApp);
        // Two absent values compare equal, so the cases without a player of the browser's need no
        // branch of their own.
        EXPECT_EQ(item ? std::optional(item->title) : std::nullopt, test.shown);
        // The players here are copies of vlcPlayer and still carry VLC's bundle identifier, so the
        // item's bundle must come from the application that was asked about.
        if (item)
            EXPECT_EQ(item->bundle, "org.mozilla.firefox");
    }
}

// Each case prepares the player, reads the item, may change the player behind the item's back, and
// only then sends the command. A command is refused, with no call made, when the player no longer
// shows that item or lacks the ability.
TEST_F(PublishedPlayersTest, CommandsGoToThePlayerOnlyWhileItShowsTheItem) {
    using Change = std::function<void(MediaPlayer&)>;
    struct Case {
        const char* name;
        Change beforeRead;
        Change afterRead;
        PlaybackCommand command;
        // The state wanted after a toggle: true to play, false to pause, absent to switch whatever
        // the state is.
        std::optional<bool> play;
        // Accepted does not mean that a call was made: asking a playing player to play succeeds
        // with an empty log.
        bool accepted;
        std::vector<std::string> calls;
    };
    const std::string id = "org.mpris.MediaPlayer2.vlc";
    const Change same = [](MediaPlayer&) {};
    const std::vector<Case> cases{
        {"toggle", same, same, PlaybackCommand::toggle, std::nullopt, true, {"playPause " + id}},
        {"pause what plays", same, same, PlaybackCommand::toggle, false, true, {"pause " + id}},
        {"play what already plays: nothing to do",
         same,
         same,
         PlaybackCommand::toggle,
         true,
         true,
         {}},
        {"play what is paused",
         [](MediaPlayer& p) { p.status = Status::paused; },
         same,
         PlaybackCommand::toggle,
         true,
         true,
         {"play " + id}},
        {"a player without Pause toggles",
         [](MediaPlayer& p) { p.canPause = false; },
         same,
         PlaybackCommand::toggle,
         false,
         true,
         {"playPause " + id}},
        {"next", same, same, PlaybackCommand::forward, std::nullopt, true, {"next " + id}},
        {"previous it cannot do", same, same, PlaybackCommand::back, std::nullopt, false, {}},
        {"the player moved on to another item",
         same,
         [](MediaPlayer& p) { p.trackId = "/org/videolan/vlc/playlist/9"; },
         PlaybackCommand::forward,
         std::nullopt,
         false,
         {}},
        {"the player went away",
         same,
         [](MediaPlayer& p) { p.id = "gone"; },
         PlaybackCommand::toggle,
         std::nullopt,
         false,
         {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        platform.mediaPlayers.list = {vlcPlayer(now())};
        // The log outlives the replaced list, so calls from the case before would otherwise be
        // compared too.
        platform.mediaPlayers.calls.clear();
        test.beforeRead(vlc());
        const auto item = readVlc();
        // Has to be the last use of vlc() in a round, since one case renames the player and it can
        // no longer be found by its id. The next round lists a fresh one.
        test.afterRead(vlc());
        EXPECT_EQ(DesktopMedia::control(item, test.command, test.play), test.accepted);
        EXPECT_EQ(platform.mediaPlayers.calls, test.calls);
    }
}

TEST_F(PublishedPlayersTest, ASeekIsReportedOnlyOnceThePlayerIsThere) {
    const auto item = readVlc();
    // The result is the position reached, in seconds; half seconds survive the conversion to
    // 42'500'000 microseconds.
    EXPECT_EQ(DesktopMedia::seek(item, 42.5), 42.5);
    EXPECT_EQ(platform.mediaPlayers.calls,
              std::vector<std::string>{
                  "setPosition org.mpris.MediaPlayer2.vlc /org/videolan/vlc/playlist/3 42500000"});
    // Past the end it goes to the end.
    EXPECT_EQ(DesktopMedia::seek(item, 500), 200);
    // NaN is neither below nor above any limit, so holding the target between 0 and the length
    // does not catch it.
    EXPECT_FALSE(DesktopMedia::seek(item, NAN));
    // A stream has no length to seek within, however far it is asked to go.
    platform.mediaPlayers.calls.clear();
    vlc().lengthMicroseconds.reset();
    // 1e300 s is far beyond what a 64-bit count of microseconds can hold, and converting such a
    // value to an integer is undefined in C++. The empty log shows that no such position was sent.
    EXPECT_FALSE(DesktopMedia::seek(readVlc(), 1e300));
    EXPECT_TRUE(platform.mediaPlayers.calls.empty());

    struct Case {
        const char* name;
        std::function<void(platform::fake::FakeMediaPlayers&)> change;
        // Whether the request got as far as the player before the seek was given up.
        bool called;
    };
    const std::vector<Case> refused{
        {"a player that says yes and stays put",
         [](auto& players) { players.setPositionLies = true; }, true},
        {"no track id", [](auto& players) { players.list[0].trackId.clear(); }, false},
        {"cannot seek", [](auto& players) { players.list[0].canSeek = false; }, false},
        {"the player went away", [](auto& players) { players.list.clear(); }, false},
    };
    for (const auto& test : refused) {
        SCOPED_TRACE(test.name);
        platform.mediaPlayers.list = {vlcPlayer(now())};
        platform.mediaPlayers.calls.clear();
        // The flag belongs to the fake and not to the player, so replacing the list does not reset
        // it.
        platform.mediaPlayers.setPositionLies = false;
        const auto shown = readVlc();
        // The change comes after the read, so the item still claims it can seek. The seek must
        // therefore look at the player as it is now.
        test.change(platform.mediaPlayers);
        EXPECT_FALSE(DesktopMedia::seek(shown, 120));
        // Where the player is called at all, it is called once: an unconfirmed seek is not sent
        // again.
        EXPECT_EQ(platform.mediaPlayers.calls.size(), test.called ? 1u : 0u);
    }
}

TEST_F(PublishedPlayersTest, MusicAndSpotifyAreNeverReadFromTheirPlayers) {
    const auto music = platform.workspace.add(720, std::string("com.apple.Music"), "Music");
    const auto spotify = platform.workspace.add(721, std::string("com.spotify.client"), "Spotify");
    // Both players are playing and carry the pids of their applications, so they would match like
    // VLC's does. That nothing is read is down to which applications these are.
    auto musicPlayer = vlcPlayer(now());
    musicPlayer.id = "music";
    musicPlayer.pid = 720;
    auto spotifyPlayer = musicPlayer;
    spotifyPlayer.id = "spotify";
    spotifyPlayer.pid = 721;
    platform.mediaPlayers.list = {musicPlayer, spotifyPlayer};
    EXPECT_FALSE(DesktopMedia::read(music));
    // The same question is answered with true for VLC and mpv; a published player does not open
    // Music to control.
    EXPECT_FALSE(DesktopMedia::canAutomate(music, false));
    EXPECT_FALSE(DesktopMedia::read(spotify));
}

} // namespace

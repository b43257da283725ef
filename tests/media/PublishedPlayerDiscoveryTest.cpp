// Programs that publish a player (MPRIS) count as players when they sound, and are read from it.
#include "media/AudioStatus.h"
#include "media/MediaSource.h"
#include "platform/fake/FakePlatform.h"

#include <gtest/gtest.h>

using platform::AudioProcess;
using platform::MediaPlayer;

namespace {

constexpr pid_t rhythmboxPid = 30;    // an application the desktop knows
constexpr pid_t rhythmboxHelper = 31; // its process that makes the sound
constexpr pid_t loosePid = 32;        // a program the desktop does not know as an application
constexpr pid_t firefoxPid = 33;
constexpr pid_t firefoxHelper = 34;
constexpr pid_t silentPid = 35;

// Defaults to a playing track of 120,000,000 microseconds, or two minutes, so a test changes only
// the fields it is about.
MediaPlayer player(std::string id, pid_t pid, std::optional<std::string> bundle) {
    return MediaPlayer{.id = std::move(id),
                       .pid = pid,
                       .name = "A Player",
                       .bundleIdentifier = std::move(bundle),
                       .status = MediaPlayer::Status::playing,
                       .trackId = "/track/1",
                       .title = "Published song",
                       .artists = {"Someone"},
                       .lengthMicroseconds = 120'000'000,
                       .canControl = true,
                       .canPlay = true,
                       .canPause = true,
                       .canSeek = true,
                       .positionMicroseconds = 0};
}

class PublishedPlayerDiscovery : public ::testing::Test {
protected:
    platform::fake::FakePlatform platform;
    MediaSource source;

    // loosePid is left out on purpose, so only a published player can give that program a name.
    // The responsible map leads from each helper that makes the sound to the application that owns
    // it.
    void SetUp() override {
        platform.workspace.add(rhythmboxPid, std::string("org.gnome.Rhythmbox3"), "Rhythmbox");
        platform.workspace.add(firefoxPid, std::string("org.mozilla.firefox"), "Firefox");
        platform.workspace.add(silentPid, std::string("org.example.Silent"), "Silent");
        platform.audioSystem.responsible = {{rhythmboxHelper, rhythmboxPid},
                                            {firefoxHelper, firefoxPid}};
    }
};

// A sounding process becomes the active player only if a published player belongs to it or to its
// responsible application, and a bundle identifier can be found for it.
TEST_F(PublishedPlayerDiscovery, ASoundingProgramWithAPlayerIsThePlayer) {
    struct Case {
        const char* name;
        pid_t sounding;
        std::vector<MediaPlayer> players;
        std::optional<std::pair<pid_t, std::string>> expected;
    };
    // The workspace supplies the identifier for known applications, so Rhythmbox needs none from
    // its player. The loose program depends on its player's desktop entry and is dropped without
    // one. An entry of com.apple.Music from such a program is refused, and a player with another
    // pid does not count for the one sounding.
    const std::vector<Case> cases{
        {"an application that publishes one",
         rhythmboxPid,
         {player("rb", rhythmboxPid, std::nullopt)},
         std::pair{rhythmboxPid, "org.gnome.Rhythmbox3"}},
        {"the application's helper makes the sound",
         rhythmboxHelper,
         {player("rb", rhythmboxPid, std::nullopt)},
         std::pair{rhythmboxPid, "org.gnome.Rhythmbox3"}},
        {"a program named only by its player's desktop entry",
         loosePid,
         {player("loose", loosePid, "org.example.Loose")},
         std::pair{loosePid, "org.example.Loose"}},
        {"a program whose player names no desktop entry",
         loosePid,
         {player("loose", loosePid, std::nullopt)},
         std::nullopt},
        {"a player that claims to be Music",
         loosePid,
         {player("music", loosePid, "com.apple.Music")},
         std::nullopt},
        {"another program's player",
         loosePid,
         {player("rb", rhythmboxPid, std::nullopt)},
         std::nullopt},
        {"no player at all", rhythmboxPid, {}, std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        platform.mediaPlayers.list = test.players;
        platform.audioSystem.processList = {
            AudioProcess{.pid = test.sounding, .producingOutput = true}};
        const auto active = AudioStatus::activePlayer();
        // Compares presence first and stops on a mismatch, so expected is known to hold a value
        // wherever active does.
        ASSERT_EQ(active.has_value(), test.expected.has_value());
        if (active) {
            EXPECT_EQ(active->pid, test.expected->first);
            EXPECT_EQ(active->bundleIdentifier, test.expected->second);
        }
    }
}

TEST_F(PublishedPlayerDiscovery, TheSoundingApplicationIsReadFromItsPlayerNotItsWindow) {
    platform.audioSystem.processList = {
        AudioProcess{.pid = rhythmboxHelper, .producingOutput = true}};
    // Without a player it is just a program making sound.
    EXPECT_FALSE(source.read());

    // The sound comes from the helper while the player is registered under the application's pid,
    // so the match has to go through the responsible process.
    platform.mediaPlayers.list = {
        player("org.mpris.MediaPlayer2.rhythmbox", rhythmboxPid, "org.gnome.Rhythmbox3")};
    const auto item = source.read();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->bundle, "org.gnome.Rhythmbox3");
    EXPECT_EQ(item->title, "Published song");
    EXPECT_EQ(item->subtitle, "Someone");
    EXPECT_TRUE(item->desktop);
}

TEST_F(PublishedPlayerDiscovery, ABrowserTabIsReadFromTheBrowsersPlayer) {
    platform.audioSystem.processList = {
        AudioProcess{.pid = firefoxHelper, .producingOutput = true}};
    // The paused tab comes first in the list and carries its own change time. Neither may outrank
    // the player that is actually playing.
    auto paused = player("org.mpris.MediaPlayer2.firefox.instance_1_9", firefoxPid, "firefox");
    paused.title = "Other tab";
    paused.status = MediaPlayer::Status::paused;
    paused.changedAt = 50;
    platform.mediaPlayers.list = {
        paused, player("org.mpris.MediaPlayer2.firefox.instance_1_7", firefoxPid, "firefox")};
    const auto item = source.read();
    ASSERT_TRUE(item);
    // The players name their desktop entry "firefox", but the item carries the identifier under
    // which the workspace knows the browser.
    EXPECT_EQ(item->bundle, "org.mozilla.firefox");
    EXPECT_EQ(item->title, "Published song");
    // A published player gives a real title, so the item is not the generic one for sound from a
    // browser.
    EXPECT_FALSE(item->isBrowserAudio());
}

} // namespace

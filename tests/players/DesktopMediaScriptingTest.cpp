// Music and VLC through the scripting transport, against fake scriptable players.
#include "platform/fake/FakePlatform.h"
#include "players/DesktopMedia.h"
#include "players/ScriptPlayer.h"
#include "tests/players/PlayersTestSupport.h"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>

using platform::AppleEventDescriptor;
using platform::fourCharCode;
using platform::fake::FakeScriptablePlayer;
using Container = FakeScriptablePlayer::Container;

namespace {

// The same number is given to the workspace and to the fake event sender, which ties a running
// application to the player that receives its events.
constexpr pid_t musicPid = 501;
constexpr pid_t vlcPid = 502;

// Leaves out get-data events, because a control call may read the player before it sends its
// command. What remains is in order of arrival, so tests can compare whole sequences.
std::vector<platform::FourCharCode> commandsReceived(const FakeScriptablePlayer& player) {
    std::vector<platform::FourCharCode> ids;
    for (const auto& event : player.received)
        if (event.eventID != fourCharCode("getd"))
            ids.push_back(event.eventID);
    return ids;
}

// Counts the get-data events whose direct object asks for this property. Only the outermost
// specifier is examined: a read of a track's name counts for pnam, not for the track that contains
// it. Events without a direct object or key are passed over.
int readsOf(const FakeScriptablePlayer& player, platform::FourCharCode code) {
    int reads = 0;
    for (const auto& event : player.received) {
        const auto* specifier = event.parameters.field(platform::keyword::directObject);
        const auto* key = specifier ? specifier->field(platform::keyword::keyData) : nullptr;
        if (event.eventID == fourCharCode("getd") && key && key->enumCodeValue() == code)
            ++reads;
    }
    return reads;
}

// The platform is declared first because the applications and player references below are
// initialized from it, and members are initialized in declaration order. The players are held by
// reference, so a test changes the same objects that DesktopMedia talks to.
class DesktopMediaScripting : public ::testing::Test {
protected:
    platform::fake::FakePlatform platform;
    platform::RunningApplication musicApp =
        platform.workspace.add(musicPid, std::string("com.apple.Music"), "Music");
    platform::RunningApplication vlcApp =
        platform.workspace.add(vlcPid, std::string("org.videolan.vlc"), "VLC");
    FakeScriptablePlayer& music =
        platform.appleEvents.addPlayer(musicPid, FakeScriptablePlayer::Kind::music);
    FakeScriptablePlayer& vlc =
        platform.appleEvents.addPlayer(vlcPid, FakeScriptablePlayer::Kind::vlc);
    players_test::TemporaryDirectory dir;

    void SetUp() override {
        // Without this stored connection a read gives nothing even when scripting is permitted, so
        // both players are connected before any test runs.
        DesktopMedia::beginConnection("com.apple.Music");
        DesktopMedia::beginConnection("org.videolan.vlc");

        // The player state belongs to the application, while name, id, duration and artist belong
        // to the current track. The codes kPSP and kPSp differ only in the case of the last
        // letter: the first is read as playing, the second as paused.
        music.set(fourCharCode("pPlS"), AppleEventDescriptor::enumCode(fourCharCode("kPSP")));
        music.set(Container::currentTrack, fourCharCode("pnam"),
                  AppleEventDescriptor::text("Song"));
        music.set(Container::currentTrack, fourCharCode("pPIS"),
                  AppleEventDescriptor::text("0F1E2D3C"));
        music.set(Container::currentTrack, fourCharCode("pDur"), AppleEventDescriptor::real(200));
        music.set(Container::currentTrack, fourCharCode("pArt"),
                  AppleEventDescriptor::text("Band"));
        // With the duration of 200 this leaves 150 seconds remaining, the number the read test
        // expects.
        music.setPosition(50);

        vlc.set(fourCharCode("AANA"), AppleEventDescriptor::text("Film"));
        vlc.set(fourCharCode("AAPL"), AppleEventDescriptor::boolean(true));
        vlc.set(fourCharCode("AAPA"), AppleEventDescriptor::text(moviePath()));
        vlc.set(fourCharCode("AADU"), AppleEventDescriptor::real(3600));
        vlc.setPosition(600);
        // The file has to exist for the item to get a local artwork URL. The temporary stream
        // closes it at once.
        std::ofstream(moviePath()) << "frames";
    }

    std::string moviePath() const { return dir.file("film.mkv"); }
};

TEST_F(DesktopMediaScripting, ReadsMusicsCurrentTrack) {
    auto item = DesktopMedia::read(musicApp);
    ASSERT_TRUE(item);
    // The identity is the prefix music: followed by the track's persistent id. Control, seek and
    // artwork calls use it to tell whether the player is still on the same track.
    EXPECT_EQ(item->identity, "music:0F1E2D3C");
    EXPECT_EQ(item->bundle, "com.apple.Music");
    EXPECT_EQ(item->title, "Song");
    EXPECT_EQ(item->subtitle, "Band");
    EXPECT_EQ(item->duration, 200);
    EXPECT_EQ(item->remaining, 150);
    EXPECT_TRUE(item->playing);
    EXPECT_TRUE(item->canControl);
    EXPECT_EQ(item->playbackRate, 1);
    // The first flag is seek; it turns false when the duration is unknown, as a later case shows.
    EXPECT_EQ(item->desktop, (DesktopMedia::Controls{true, true, true}));
    EXPECT_FALSE(item->artworkURL);
    EXPECT_FALSE(item->localArtworkURL);

    // Every read is a get-data event: wait for the reply, never interact, 0.65 s.
    ASSERT_FALSE(platform.appleEvents.sent.empty());
    for (const auto& sent : platform.appleEvents.sent) {
        // The value combines 0x03 for waiting for the reply with 0x10 for never interacting.
        EXPECT_EQ(sent.options, 0x13u);
        EXPECT_DOUBLE_EQ(sent.timeout.count(), 0.65);
        EXPECT_EQ(sent.event.target, musicPid);
        EXPECT_EQ(sent.event.returnID, -1);
        EXPECT_EQ(sent.event.transactionID, 0);
    }
    // Reading is allowed only without a prompt.
    ASSERT_FALSE(platform.appleEvents.permissionQueries.empty());
    const auto& query = platform.appleEvents.permissionQueries.front();
    EXPECT_EQ(query.eventClass, fourCharCode("aevt"));
    EXPECT_EQ(query.eventID, fourCharCode("getd"));
    EXPECT_FALSE(query.askUserIfNeeded);
}

TEST_F(DesktopMediaScripting, MusicReadRules) {
    // Each case alters one fully filled player through change, and check then looks at the item
    // read from it. A case therefore names only what differs from a playing track with all its
    // values.
    struct Case {
        const char* name;
        std::function<void(FakeScriptablePlayer&)> change;
        std::function<void(const std::optional<MediaItem>&)> check;
    };
    auto nothing = [](const std::optional<MediaItem>& item) { EXPECT_FALSE(item); };
    const Case cases[] = {
        {"stopped",
         [](auto& m) {
             m.set(fourCharCode("pPlS"), AppleEventDescriptor::enumCode(fourCharCode("kPSS")));
         },
         nothing},
        {"state missing", [](auto& m) { m.remove(Container::application, fourCharCode("pPlS")); },
         nothing},
        {"paused track without persistent id",
         [](auto& m) {
             // A paused track is normally shown, as a later case proves, so it is the missing id
             // that makes this read give nothing.
             m.set(fourCharCode("pPlS"), AppleEventDescriptor::enumCode(fourCharCode("kPSp")));
             m.remove(Container::currentTrack, fourCharCode("pPIS"));
         },
         nothing},
        {"empty persistent id",
         [](auto& m) {
             m.set(Container::currentTrack, fourCharCode("pPIS"), AppleEventDescriptor::text(""));
         },
         nothing},
        {"empty track name",
         [](auto& m) {
             m.set(Container::currentTrack, fourCharCode("pnam"), AppleEventDescriptor::text(""));
         },
         nothing},
        {"name read fails",
         [](auto& m) {
             // An answer replaces the stored value with a raw reply: a value, an error number, and
             // a flag for a reply that does not arrive. Here the name comes back as an error,
             // which is treated like a missing name.
             m.answer(Container::currentTrack, fourCharCode("pnam"), {std::nullopt, -1728, false});
         },
         nothing},
        {"paused track shows paused",
         [](auto& m) {
             m.set(fourCharCode("pPlS"), AppleEventDescriptor::enumCode(fourCharCode("kPSp")));
         },
         [](const auto& item) {
             ASSERT_TRUE(item);
             EXPECT_FALSE(item->playing);
         }},
        {"missing artist shows Apple Music",
         [](auto& m) { m.remove(Container::currentTrack, fourCharCode("pArt")); },
         [](const auto& item) {
             ASSERT_TRUE(item);
             EXPECT_EQ(item->subtitle, "Apple Music");
         }},
        {"artist read without a value shows Apple Music",
         [](auto& m) { m.answer(Container::currentTrack, fourCharCode("pArt"), {}); },
         [](const auto& item) {
             // A reply without an error but also without a value counts as a missing artist, so
             // the fallback text is used. An artist that arrives as empty text is a real value and
             // is kept as it is.
             ASSERT_TRUE(item);
             EXPECT_EQ(item->subtitle, "Apple Music");
         }},
        {"empty artist stays empty",
         [](auto& m) {
             m.set(Container::currentTrack, fourCharCode("pArt"), AppleEventDescriptor::text(""));
         },
         [](const auto& item) {
             ASSERT_TRUE(item);
             EXPECT_EQ(item->subtitle, "");
         }},
        {"duration -1 is unknown and cannot seek",
         [](auto& m) {
             m.set(Container::currentTrack, fourCharCode("pDur"), AppleEventDescriptor::real(-1));
         },
         [](const auto& item) {
             ASSERT_TRUE(item);
             EXPECT_EQ(item->duration, 0);
             EXPECT_EQ(item->remaining, 0);
             // An unknown duration takes away only seeking. The item is still shown and its other
             // two controls remain.
             EXPECT_EQ(item->desktop, (DesktopMedia::Controls{false, true, true}));
         }},
        {"duration of 20,000,000 s is unknown",
         [](auto& m) {
             // The value 2e7 is beyond what is accepted as a length, so it gets the same treatment
             // as a negative one: duration 0 and no seeking.
             m.set(Container::currentTrack, fourCharCode("pDur"), AppleEventDescriptor::real(2e7));
         },
         [](const auto& item) {
             ASSERT_TRUE(item);
             EXPECT_EQ(item->duration, 0);
             EXPECT_FALSE(item->desktop->seek);
         }},
        {"duration that does not arrive counts as 0",
         [](auto& m) {
             // The error number is 0 here and only the last flag marks the failure, so looking at
             // the error number alone would not notice it. The duration is optional and the item
             // survives.
             m.answer(Container::currentTrack, fourCharCode("pDur"), {std::nullopt, 0, true});
         },
         [](const auto& item) {
             ASSERT_TRUE(item);
             EXPECT_EQ(item->duration, 0);
         }},
        {"missing position leaves the whole track",
         [](auto& m) {
             // A position that cannot be read counts as 0, so the remaining time is 200 - 0 = 200.
             m.answer(Container::application, fourCharCode("pPos"), {std::nullopt, -1728, false});
         },
         [](const auto& item) {
             ASSERT_TRUE(item);
             EXPECT_EQ(item->remaining, 200);
         }},
        {"integer duration is read as a number",
         [](auto& m) {
             // Players may answer with a whole number instead of a real one. 90 is taken as it is
             // and 90 - 50 leaves 40.
             m.set(Container::currentTrack, fourCharCode("pDur"), AppleEventDescriptor::int32(90));
         },
         [](const auto& item) {
             ASSERT_TRUE(item);
             EXPECT_EQ(item->duration, 90);
             EXPECT_EQ(item->remaining, 40);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A player is registered again for the same pid and filled from the start in each round,
        // so that a value removed or overridden by one case does not reach the next. The loop uses
        // the returned reference and not the fixture's music.
        auto& player = platform.appleEvents.addPlayer(musicPid, FakeScriptablePlayer::Kind::music);
        player.set(fourCharCode("pPlS"), AppleEventDescriptor::enumCode(fourCharCode("kPSP")));
        player.set(Container::currentTrack, fourCharCode("pnam"),
                   AppleEventDescriptor::text("Song"));
        player.set(Container::currentTrack, fourCharCode("pPIS"), AppleEventDescriptor::text("ID"));
        player.set(Container::currentTrack, fourCharCode("pDur"), AppleEventDescriptor::real(200));
        player.set(Container::currentTrack, fourCharCode("pArt"),
                   AppleEventDescriptor::text("Band"));
        player.setPosition(50);
        // The change has to come before the read, which asks the player for its values at that
        // moment.
        c.change(player);
        c.check(DesktopMedia::read(musicApp));
    }
}

TEST_F(DesktopMediaScripting, ReadsVLCWithItsLocalFile) {
    auto item = DesktopMedia::read(vlcApp);
    ASSERT_TRUE(item);
    // The identity joins path and title, so another file with the same title is a different item.
    EXPECT_EQ(item->identity, "vlc:" + moviePath() + ":Film");
    EXPECT_EQ(item->bundle, "org.videolan.vlc");
    EXPECT_EQ(item->title, "Film");
    EXPECT_EQ(item->subtitle, "VLC");
    EXPECT_EQ(item->duration, 3600);
    // 3600 seconds of film at position 600 leave 3000.
    EXPECT_EQ(item->remaining, 3000);
    EXPECT_TRUE(item->playing);
    EXPECT_EQ(item->desktop, (DesktopMedia::Controls{true, true, true}));
    EXPECT_EQ(item->localArtworkURL, "file://" + moviePath());
}

TEST_F(DesktopMediaScripting, VLCReadRules) {
    struct Case {
        const char* name;
        std::function<void(FakeScriptablePlayer&)> change;
        std::function<void(const std::optional<MediaItem>&)> check;
    };
    const Case cases[] = {
        {"stream without a path is known by its title",
         [](auto& v) { v.remove(Container::application, fourCharCode("AAPA")); },
         [](const auto& item) {
             ASSERT_TRUE(item);
             // The title takes the place of the missing path, which is why it appears twice in the
             // identity.
             EXPECT_EQ(item->identity, "vlc:Film:Film");
             EXPECT_FALSE(item->localArtworkURL);
         }},
        {"relative path has no local file",
         [](auto& v) { v.set(fourCharCode("AAPA"), AppleEventDescriptor::text("film.mkv")); },
         [](const auto& item) {
             ASSERT_TRUE(item);
             // The path still goes into the identity as the player gave it, although it is not
             // absolute and so yields no local file. The film.mkv in the temporary folder must not
             // be found through it.
             EXPECT_EQ(item->identity, "vlc:film.mkv:Film");
             EXPECT_FALSE(item->localArtworkURL);
         }},
        {"unreadable absolute path has no local file",
         [](auto& v) { v.set(fourCharCode("AAPA"), AppleEventDescriptor::text("/no/such/film")); },
         [](const auto& item) {
             ASSERT_TRUE(item);
             EXPECT_FALSE(item->localArtworkURL);
         }},
        {"empty name gives nothing",
         [](auto& v) { v.set(fourCharCode("AANA"), AppleEventDescriptor::text("")); },
         [](const auto& item) { EXPECT_FALSE(item); }},
        {"missing playing flag gives nothing",
         [](auto& v) {
             // Without the playing flag the item is dropped and not guessed to be paused. A flag
             // that arrives as false is different and gives a paused item.
             v.answer(Container::application, fourCharCode("AAPL"), {std::nullopt, -1728, false});
         },
         [](const auto& item) { EXPECT_FALSE(item); }},
        {"paused",
         [](auto& v) { v.set(fourCharCode("AAPL"), AppleEventDescriptor::boolean(false)); },
         [](const auto& item) {
             ASSERT_TRUE(item);
             EXPECT_FALSE(item->playing);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No position is set in this loop, unlike the one for Music, so its checks do not look at
        // the remaining time.
        auto& player = platform.appleEvents.addPlayer(vlcPid, FakeScriptablePlayer::Kind::vlc);
        player.set(fourCharCode("AANA"), AppleEventDescriptor::text("Film"));
        player.set(fourCharCode("AAPL"), AppleEventDescriptor::boolean(true));
        player.set(fourCharCode("AAPA"), AppleEventDescriptor::text(moviePath()));
        player.set(fourCharCode("AADU"), AppleEventDescriptor::real(3600));
        c.change(player);
        c.check(DesktopMedia::read(vlcApp));
    }
}

TEST_F(DesktopMediaScripting, OnlyConnectedPlayersThatMayBeScriptedAreRead) {
    // The key is automationConnection. followed by the bundle identifier. Removing it undoes what
    // SetUp stored, while the fake still grants permission.
    platform.defaults.removeValue("automationConnection.com.apple.Music");
    EXPECT_FALSE(DesktopMedia::read(musicApp)) << "permission alone is not enough";
    // No event may reach a player that is not connected. The empty list shows that the read
    // stopped before asking for any property.
    EXPECT_TRUE(music.received.empty());

    DesktopMedia::beginConnection("com.apple.Music");
    EXPECT_EQ(platform.defaults.value("automationConnection.com.apple.Music"), true);
    music.permission = platform::appleEventStatus::notPermitted;
    EXPECT_FALSE(DesktopMedia::read(musicApp));
    EXPECT_TRUE(music.received.empty());

    // Granting permission again is enough for the next read. The connection does not have to be
    // made anew, so the answer is checked at each read and not remembered as a refusal.
    music.permission = platform::appleEventStatus::noError;
    EXPECT_TRUE(DesktopMedia::read(musicApp));

    // Both applications below carry Music's pid, where a willing player is listening. They are
    // still refused, because an application is recognized by its bundle identifier and not by pid
    // or name.
    platform::RunningApplication nameless{musicPid, std::nullopt, std::string("Music"), false};
    EXPECT_FALSE(DesktopMedia::read(nameless));
    platform::RunningApplication other{musicPid, std::string("com.example.player"), {}, false};
    EXPECT_FALSE(DesktopMedia::read(other));
}

TEST_F(DesktopMediaScripting, PermissionCanBeAskedForWithAPrompt) {
    EXPECT_TRUE(DesktopMedia::canAutomate(musicApp, true));
    // Exactly one query is expected: connecting the players in SetUp asks for nothing, and the
    // wish for a prompt is passed on unchanged.
    ASSERT_EQ(platform.appleEvents.permissionQueries.size(), 1u);
    EXPECT_TRUE(platform.appleEvents.permissionQueries[0].askUserIfNeeded);
    EXPECT_EQ(platform.appleEvents.permissionQueries[0].target, musicPid);
    vlc.permission = platform::appleEventStatus::notPermitted;
    EXPECT_FALSE(DesktopMedia::canAutomate(vlcApp, false));
}

TEST_F(DesktopMediaScripting, ControlsMusic) {
    auto item = DesktopMedia::read(musicApp);
    ASSERT_TRUE(item);
    // Without a value in play, a toggle goes by the item's playing flag. With one, play names the
    // wanted state and overrides that flag.
    struct Case {
        PlaybackCommand command;
        std::optional<bool> play;
        bool itemPlaying;
        const char* event;
    };
    // Music has separate commands for play and pause, so asking it to play while it already plays
    // still sends Play. VLC has a single toggle and is handled differently in the next test.
    const Case cases[] = {
        {PlaybackCommand::back, std::nullopt, true, "Prev"},
        {PlaybackCommand::forward, std::nullopt, true, "Next"},
        {PlaybackCommand::toggle, std::nullopt, true, "Paus"},
        {PlaybackCommand::toggle, std::nullopt, false, "Play"},
        {PlaybackCommand::toggle, true, true, "Play"},
        {PlaybackCommand::toggle, false, false, "Paus"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        // The initial read and the commands of earlier cases are recorded too, so the list is
        // emptied to leave this case's events alone.
        music.received.clear();
        MediaItem shown = *item;
        shown.playing = c.itemPlaying;
        EXPECT_TRUE(DesktopMedia::control(shown, c.command, c.play));
        ASSERT_EQ(commandsReceived(music), std::vector{fourCharCode(c.event)});
        // The last event received must be the command itself, so any check of the current track
        // comes before it.
        EXPECT_EQ(music.received.back().eventClass, fourCharCode("hook"));
    }
}

TEST_F(DesktopMediaScripting, ControlsVLCAndSkipsATogglesThatIsNotNeeded) {
    auto item = DesktopMedia::read(vlcApp);
    ASSERT_TRUE(item);
    // One command both starts and pauses VLC, so sending it to a player already in the wanted
    // state would do the opposite. The call sends nothing and still reports success.
    EXPECT_TRUE(DesktopMedia::control(*item, PlaybackCommand::toggle, true));
    EXPECT_TRUE(commandsReceived(vlc).empty()) << "VLC already plays";

    EXPECT_TRUE(DesktopMedia::control(*item, PlaybackCommand::toggle, std::nullopt));
    // The item was read while VLC played and still says so. The toggle is sent nevertheless, so
    // the decision must rest on the player's present state and not on the item.
    EXPECT_TRUE(DesktopMedia::control(*item, PlaybackCommand::toggle, true)); // now paused
    EXPECT_TRUE(DesktopMedia::control(*item, PlaybackCommand::back, std::nullopt));
    EXPECT_TRUE(DesktopMedia::control(*item, PlaybackCommand::forward, std::nullopt));
    // Five calls give four commands: the first was skipped, two toggles paused and resumed the
    // film, then came back and forward. That is why VLC is playing again at the end.
    EXPECT_EQ(commandsReceived(vlc), (std::vector{fourCharCode("VLC1"), fourCharCode("VLC1"),
                                                  fourCharCode("VLC3"), fourCharCode("VLC4")}));
    EXPECT_EQ(vlc.received.back().eventClass, fourCharCode("VLC#"));
    EXPECT_TRUE(vlc.playing());
}

TEST_F(DesktopMediaScripting, ControlFailsWithoutSendingWhenThePlayerMovedOnOrIsUnavailable) {
    auto item = DesktopMedia::read(musicApp);
    ASSERT_TRUE(item);

    // The player is still running and permitted, but on another track. A command meant for the
    // shown item would now hit the wrong one, so control and seek both refuse before sending
    // anything.
    music.set(Container::currentTrack, fourCharCode("pPIS"), AppleEventDescriptor::text("OTHER"));
    EXPECT_FALSE(DesktopMedia::control(*item, PlaybackCommand::forward, std::nullopt));
    EXPECT_FALSE(DesktopMedia::seek(*item, 20));
    EXPECT_TRUE(commandsReceived(music).empty());
    // Each condition is put back before the next is tried, so every later failure has a single
    // cause.
    music.set(Container::currentTrack, fourCharCode("pPIS"),
              AppleEventDescriptor::text("0F1E2D3C"));

    music.permission = platform::appleEventStatus::notPermitted;
    EXPECT_FALSE(DesktopMedia::control(*item, PlaybackCommand::forward, std::nullopt));
    music.permission = platform::appleEventStatus::noError;

    // Two ways for a command to go wrong follow: the player answers with an error number, or the
    // command cannot be delivered at all. Both must be reported as failure.
    music.commandErrorNumber = -1708;
    EXPECT_FALSE(DesktopMedia::control(*item, PlaybackCommand::forward, std::nullopt));
    music.commandErrorNumber = 0;
    music.commandsUndeliverable = true;
    EXPECT_FALSE(DesktopMedia::control(*item, PlaybackCommand::forward, std::nullopt));
    music.commandsUndeliverable = false;

    // The item outlives its player. Once the application has left the workspace there is nothing
    // to send to, and control reports failure.
    platform.workspace.remove(musicPid);
    EXPECT_FALSE(DesktopMedia::control(*item, PlaybackCommand::forward, std::nullopt));
}

TEST_F(DesktopMediaScripting, VLCSeeksToWholeSeconds) {
    auto item = DesktopMedia::read(vlcApp);
    ASSERT_TRUE(item);
    // target is what the caller asks for, sent the whole number VLC should receive, landsAt the
    // position the fake then reports, and result what seek returns.
    struct Case {
        double target;
        std::int32_t sent;
        double landsAt;
        std::optional<double> result;
    };
    const Case cases[] = {
        {12.5, 13, 12.0, 12.0}, // halves round away from zero; 12.0 is within 1.5 s of 13
        {12.4, 12, 12.0, 12.0},
        {99.0, 99, 97.0, std::nullopt}, // 2 s away on every read-back
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        // VLC is paused so that its position stands still between read-backs and the distances in
        // the table stay exact.
        vlc.set(fourCharCode("AAPL"), AppleEventDescriptor::boolean(false));
        vlc.positionsRequested.clear();
        // The requested position is ignored and the case's own is used. The lambda holds a
        // reference to c, so it is good only for this round and is replaced in the next.
        vlc.landing = [&](double) { return c.landsAt; };
        // The result is the position read back, not the one requested: asking for 12.5 sends 13
        // and returns 12. At 97 against 99 no read-back comes near enough and nothing is returned.
        EXPECT_EQ(DesktopMedia::seek(*item, c.target), c.result);
        ASSERT_EQ(vlc.positionsRequested.size(), 1u);
        EXPECT_EQ(vlc.positionsRequested[0].type(), platform::descriptorType::int32);
        EXPECT_EQ(vlc.positionsRequested[0].int32Value(), c.sent);
    }
}

TEST_F(DesktopMediaScripting, MusicSeekIsConfirmedByReadingThePositionBack) {
    auto item = DesktopMedia::read(musicApp);
    ASSERT_TRUE(item);

    // Playing: the position drifts on while we look, but lands close enough.
    EXPECT_EQ(DesktopMedia::seek(*item, 120.25), 120.25);
    ASSERT_EQ(music.positionsRequested.size(), 1u);
    // Music receives the fraction as a real number, whereas VLC gets a rounded integer.
    EXPECT_EQ(music.positionsRequested[0].type(), platform::descriptorType::float64);
    EXPECT_EQ(music.positionsRequested[0].doubleValue(), 120.25);

    // Never closer than 3 s: four read-backs, 0.06 s apart, then nothing.
    music.received.clear();
    // Playing on only carries the position further past the target, so waiting cannot bring it
    // within range.
    music.landing = [](double requested) { return requested + 3; };
    double before = platform.clock.mediaTime();
    EXPECT_FALSE(DesktopMedia::seek(*item, 60));
    EXPECT_EQ(readsOf(music, fourCharCode("pPos")), 4);
    // Four read-backs have three pauses between them: 3 × 0.06 = 0.18 s. There is no further pause
    // after the last one.
    EXPECT_NEAR(platform.clock.mediaTime() - before, 0.18, 1e-9);

    // Playing on from just short of the target: the second read-back is near enough.
    music.received.clear();
    // For a target of 100 the first read-back is 98.45, which is 1.55 away and too far. After 0.06
    // s of playing it is 98.51, only 1.49 away, and is accepted. This shows that a miss is tried
    // again and that the later position is returned.
    music.landing = [](double requested) { return requested - 1.55; };
    auto position = DesktopMedia::seek(*item, 100);
    ASSERT_TRUE(position);
    EXPECT_NEAR(*position, 100 - 1.55 + 0.06, 1e-6);
    EXPECT_EQ(readsOf(music, fourCharCode("pPos")), 2);

    // A read-back without a value is a miss.
    music.received.clear();
    music.landing = [](double requested) { return requested; };
    // The reply carries neither a value nor an error. It must not be taken for position 0 or for
    // success, and it uses up a try like any other miss.
    music.answer(Container::application, fourCharCode("pPos"), {});
    EXPECT_FALSE(DesktopMedia::seek(*item, 100));
    EXPECT_EQ(readsOf(music, fourCharCode("pPos")), 4);
    // The override is taken away again, since the seeks that follow need real positions.
    music.remove(Container::application, fourCharCode("pPos"));

    // The confirmed position never passes the item's end.
    music.landing = [](double requested) { return requested + 1; };
    // The player lands at 201, close enough to confirm, but the item is 200 long and the result is
    // cut to that.
    EXPECT_EQ(DesktopMedia::seek(*item, 200), 200);
    music.landing = [](double requested) { return requested - 1; };
    // The same holds at the start: 0.5 - 1 gives -0.5 and the result is 0.
    EXPECT_EQ(DesktopMedia::seek(*item, 0.5), 0);

    // The landing set above would still be close enough here, so the failure comes from the error
    // answer to the command alone.
    music.commandErrorNumber = -10004;
    EXPECT_FALSE(DesktopMedia::seek(*item, 30));
}

TEST_F(DesktopMediaScripting, MusicArtworkOnlyForTheSameTrack) {
    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', 1, 2, 3};
    // The picture is stored as raw bytes under a type code. The test expects exactly these bytes
    // back, without conversion.
    music.set(Container::artwork, fourCharCode("pRaw"),
              AppleEventDescriptor::bytes(fourCharCode("PNGf"), png));
    EXPECT_EQ(DesktopMedia::musicArtwork("music:0F1E2D3C"), png);
    // The player's current track decides. Asking with another identity gives nothing, so the
    // picture of one track is not shown for another.
    EXPECT_FALSE(DesktopMedia::musicArtwork("music:SOMETHING-ELSE"));

    music.remove(Container::artwork, fourCharCode("pRaw"));
    // The picture read now fails with an error although the track still matches. A track without
    // artwork gives nothing, just as a player that has quit does below.
    music.answer(Container::artwork, fourCharCode("pRaw"), {std::nullopt, -1728, false});
    EXPECT_FALSE(DesktopMedia::musicArtwork("music:0F1E2D3C"));

    platform.workspace.remove(musicPid);
    EXPECT_FALSE(DesktopMedia::musicArtwork("music:0F1E2D3C"));
}

TEST(ScriptPlayer, BuildsPropertySpecifiersAndFourCharacterCodes) {
    // Each character fills one byte with the first in the highest place: p is 70, P is 50, l is 6C
    // and S is 53 in hexadecimal. Upper and lower case therefore give different codes.
    EXPECT_EQ(ScriptPlayer::code("pPlS"), 0x70506C53u);
    EXPECT_EQ(ScriptPlayer::code("----"), 0x2D2D2D2Du);

    // Without a second argument the property belongs to the application itself, which the
    // specifier expresses as a null descriptor in its from field.
    auto track = ScriptPlayer::property(fourCharCode("pTrk"));
    EXPECT_EQ(track.type(), fourCharCode("obj "));
    // want and form both hold a four-character code that enumCodeValue can read, but they differ
    // in descriptor type: type for the first, enum for the second. The types are therefore checked
    // apart from the values.
    EXPECT_EQ(track.field(fourCharCode("want"))->type(), fourCharCode("type"));
    EXPECT_EQ(track.field(fourCharCode("want"))->enumCodeValue(), fourCharCode("prop"));
    EXPECT_EQ(track.field(fourCharCode("form"))->type(), fourCharCode("enum"));
    EXPECT_EQ(track.field(fourCharCode("form"))->enumCodeValue(), fourCharCode("prop"));
    EXPECT_EQ(track.field(fourCharCode("seld"))->enumCodeValue(), fourCharCode("pTrk"));
    EXPECT_EQ(track.field(fourCharCode("from"))->type(), fourCharCode("null"));

    auto name = ScriptPlayer::property(fourCharCode("pnam"), track);
    // Specifiers nest: the name's from field holds the whole track specifier, so the request reads
    // as the name of the current track of the application.
    EXPECT_EQ(name.field(fourCharCode("from"))->field(fourCharCode("seld"))->enumCodeValue(),
              fourCharCode("pTrk"));

    // Artwork is an element picked by its place and not a property, so the form is indx and the
    // selector is a number. Counting starts at 1, so 1 means the first picture.
    auto artwork = ScriptPlayer::firstArtworkOfCurrentTrack();
    EXPECT_EQ(artwork.type(), fourCharCode("obj "));
    EXPECT_EQ(artwork.field(fourCharCode("want"))->enumCodeValue(), fourCharCode("cArt"));
    EXPECT_EQ(artwork.field(fourCharCode("form"))->enumCodeValue(), fourCharCode("indx"));
    EXPECT_EQ(artwork.field(fourCharCode("seld"))->int32Value(), 1);
}

} // namespace

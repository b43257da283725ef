/*
 * Checks how a MediaSource builds the MediaItem for Spotify from two inputs: playback
 * notifications handed to receiveSpotify, and the accessibility tree of a fake Spotify window.
 * Tests prepare the fake platform, feed one or both inputs and look at what readSpotify returns;
 * when neither is usable, that is a generic item with the identity com.spotify.client:Spotify.
 * Time comes from the fake clock, so positions can be checked exactly. The source keeps its last
 * reading, the stored playback and a pending skip between calls, so independent cases within one
 * test build a fresh MediaSource.
 */
#include "FakeSpotify.h"
#include "media/MediaSource.h"

#include <gtest/gtest.h>

using namespace media_test;

namespace {

// Member order matters here: the fake platform is built first because FakeSpotify is constructed
// from it, and the source comes last, so it is also destroyed before the fakes it reads from.
class SpotifyReaderTest : public ::testing::Test {
protected:
    // Trust is granted by default so that window readings work; tests of the generic item turn it
    // off again.
    SpotifyReaderTest() { platform.accessibility.trusted = true; }

    // Takes the first running application, so the workspace must not be empty when this is called.
    // The test that restarts Spotify under another process passes its own application instead.
    platform::RunningApplication spotifyApplication() {
        return platform.workspace.runningApplications().front();
    }

    std::optional<MediaItem> read(bool playing = true) {
        return source.readSpotify(spotifyApplication(), playing);
    }

    // Goes through fromUserInfo, so the dictionary is parsed as part of each test. The stopped
    // flag travels beside the dictionary and is not derived here from its "Player State" entry.
    void notify(const platform::UserInfo& info, bool stopped = false) {
        source.receiveSpotify(SpotifyPlayback::fromUserInfo(info), stopped);
    }

    platform::fake::FakePlatform platform;
    FakeSpotify spotify{platform};
    MediaSource source;
};

TEST_F(SpotifyReaderTest, NotificationIsReadAndExtrapolatedWithoutTouchingTheWindow) {
    notify(spotifyInfo());
    // Counted after the notification, so that accessibility calls made while handling it do not
    // matter; the last check then covers the read alone.
    const int calls = platform.accessibility.calls;
    platform.clock.advance(10);
    const auto item = read();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->identity, "spotify:track:" + trackID);
    EXPECT_EQ(item->title, "Midnight City");
    EXPECT_EQ(item->subtitle, "M83");
    // The notification puts the track at 30 s of 200; 10 s on the clock make that 40, which leaves
    // 160.
    EXPECT_DOUBLE_EQ(item->remaining, 200 - 40);
    EXPECT_TRUE(item->playing);
    EXPECT_TRUE(item->canControl);
    EXPECT_EQ(platform.accessibility.calls, calls);
}

// With no notification stored, the item has to come from the window: title and artist from its
// links, duration and position from its slider. The slider stands at 10 s of 200, hence 190
// remaining.
TEST_F(SpotifyReaderTest, WindowReadingWhenNoNotificationWasSeen) {
    const auto item = read();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->identity, "spotify:track:" + trackID);
    EXPECT_EQ(item->title, "Midnight City");
    EXPECT_EQ(item->subtitle, "M83");
    EXPECT_DOUBLE_EQ(item->duration, 200);
    EXPECT_DOUBLE_EQ(item->remaining, 190);
    EXPECT_EQ(item->artworkResource, "spotify:track:" + trackID);
    // Spotify was asked for its full tree first.
    ASSERT_GE(spotify.application->writes().size(), 2u);
    // Both indexes rely on the ASSERT above; with a mere EXPECT, a shorter list would be read past
    // its end.
    EXPECT_EQ(spotify.application->writes()[0].first, "AXManualAccessibility");
    EXPECT_EQ(spotify.application->writes()[1].first, "AXEnhancedUserInterface");
    EXPECT_EQ(spotify.application->messagingTimeout, 0.22);

    // The reading is kept; the window is not walked again on every read.
    spotify.setPosition(60);
    const int calls = platform.accessibility.calls;
    platform.clock.advance(1);
    // A new walk would find the slider at 60 s and give 140. The expected 189 is the kept position
    // of 10 s plus the 1 s that passed, and the unchanged call count confirms that the tree was
    // not asked.
    EXPECT_DOUBLE_EQ(read()->remaining, 189);
    EXPECT_EQ(platform.accessibility.calls, calls);
}

// Runs the same window with different link targets. The title link's URL supplies the identity,
// while the artist link has to point at an artist page to be used as the subtitle.
TEST_F(SpotifyReaderTest, WindowLinksDecideTitleArtistAndIdentity) {
    struct Case {
        const char* name;
        std::string titleURL;
        std::string artistURL;
        std::optional<std::string> identity; // absent: no reading, the generic item
        // Defaults to the artist the fake window shows; the case without an artist link overrides
        // it with "Spotify", the subtitle used when no artist is found.
        std::string artist = "M83";
    };
    // An album link does not single out a track, so the identity adds artist, title and duration
    // in seconds, ending in ":M83:Midnight City:200". The id with punctuation is 22 characters
    // long, so the hyphen alone makes it unusable. Relative links such as "/artist/x" are accepted
    // for the artist.
    const Case cases[] = {
        {"track link", "https://open.spotify.com/track/" + trackID,
         "https://open.spotify.com/artist/x", "spotify:track:" + trackID},
        {"album link composes the identity", "https://open.spotify.com/album/" + trackID,
         "https://open.spotify.com/artist/x",
         "spotify-player:spotify:album:" + trackID + ":M83:Midnight City:200"},
        {"trailing slash and query", "https://open.spotify.com/episode/" + trackID + "/?si=1",
         "/artist/x", "spotify:episode:" + trackID},
        {"id of the wrong length", "https://open.spotify.com/track/abc", "/artist/x", std::nullopt},
        {"id with punctuation", "https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKU-C",
         "/artist/x", std::nullopt},
        {"unknown kind", "https://open.spotify.com/playlist/" + trackID, "/artist/x", std::nullopt},
        {"not a URL", "::not a url::", "/artist/x", std::nullopt},
        {"no artist link", "https://open.spotify.com/track/" + trackID, "https://open.spotify.com/",
         "spotify:track:" + trackID, "Spotify"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A source keeps its reading, so sharing one between cases would return the first case's
        // item again.
        MediaSource fresh;
        spotify.titleLink->set("AXURL", c.titleURL);
        spotify.artistLink->set("AXURL", c.artistURL);
        const auto item = fresh.readSpotify(spotifyApplication(), true);
        ASSERT_TRUE(item);
        // A rejected link still gives an item, but the generic one, whose identity is the bundle
        // identifier and the application name joined by a colon.
        if (!c.identity) {
            EXPECT_EQ(item->identity, "com.spotify.client:Spotify");
            EXPECT_EQ(item->subtitle, "Audio playing");
            continue;
        }
        EXPECT_EQ(item->identity, *c.identity);
        EXPECT_EQ(item->subtitle, c.artist);
    }
}

// The bar is walked with a stack that takes the last pushed child first: of two artist links the
// later one is met first and wins; of two sliders the earlier one is read last and wins.
TEST_F(SpotifyReaderTest, TheBarIsWalkedLastChildFirst) {
    // The bar's first child is the group the extra link goes into. The cast back to FakeElement is
    // needed because children are stored as ElementRef, which is what the tree reader sees.
    auto left = std::dynamic_pointer_cast<FakeElement>(
        std::get<std::vector<ElementRef>>(*spotify.bar->read("AXChildren")).front());
    left->addChild({{"AXRole", "AXLink"s},
                    {"AXTitle", "Later Artist"s},
                    {"AXURL", "https://open.spotify.com/artist/x"s}});
    // This slider comes after the original one. Were it to win, the duration would be 300 s with
    // all of it remaining, instead of 200 and 190.
    spotify.bar->addChild({{"AXRole", "AXSlider"s}, {"AXMaxValue", 300'000.0}, {"AXValue", 0.0}});
    const auto item = read();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->subtitle, "Later Artist");
    EXPECT_DOUBLE_EQ(item->duration, 200);
    EXPECT_DOUBLE_EQ(item->remaining, 190);
}

// Slider values are in milliseconds, so 900 is 0.9 s. Such a duration discards the whole window
// reading, although both links are still valid.
TEST_F(SpotifyReaderTest, SliderUnderOneSecondGivesNoReading) {
    spotify.slider->set("AXMaxValue", 900.0);
    const auto item = read();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->identity, "com.spotify.client:Spotify");
}

// The bar can be recognised by its DOM identifier or by its description. The first read shows that
// a changed identifier alone hides it, so the second one succeeds through the label.
TEST_F(SpotifyReaderTest, BarFoundByItsLabelToo) {
    spotify.bar->set("AXDOMIdentifier", "something-else"s);
    EXPECT_EQ(read()->identity, "com.spotify.client:Spotify");
    spotify.bar->set("AXDescription", "Now playing bar"s);
    // A new source keeps the outcome of the failed read from influencing this one.
    MediaSource fresh;
    EXPECT_EQ(fresh.readSpotify(spotifyApplication(), true)->identity, "spotify:track:" + trackID);
}

TEST_F(SpotifyReaderTest, WindowWalkGivesUpAfterItsElementAndTimeLimits) {
    // Put the bar behind 700 empty groups: the breadth-first search stops at 600 elements.
    std::vector<ElementRef> groups;
    for (int i = 0; i < 700; ++i)
        groups.push_back(
            std::make_shared<FakeElement>(FakeElement::Attributes{{"AXRole", "AXGroup"s}}));
    auto wide = std::make_shared<FakeElement>();
    wide->set("AXChildren", groups);
    auto deep = std::dynamic_pointer_cast<FakeElement>(groups.back());
    // The bar hangs below the last of the 700 siblings, one level deeper, so a breadth-first
    // search has to pass the whole row before it gets there.
    deep->set("AXChildren", std::vector<ElementRef>{spotify.bar});
    spotify.application->set("AXWindows", std::vector<ElementRef>{wide});
    EXPECT_EQ(read()->identity, "com.spotify.client:Spotify");
    // The item alone could be generic for other reasons; zero reads of the identifier show that
    // the search never reached the bar.
    EXPECT_EQ(spotify.bar->reads("AXDOMIdentifier"), 0);

    // Within the count, but every call takes 10 ms: the walk stops after 0.45 s.
    MediaSource slow;
    spotify.application->set("AXWindows", std::vector<ElementRef>{spotify.window});
    // The fake clock advances with each accessibility call, so 0.45 s is used up after about 45
    // calls, fewer than the 60 groups added in front of the bar.
    platform.accessibility.onCall = [this] { platform.clock.advance(0.01); };
    auto padded = std::dynamic_pointer_cast<FakeElement>(
        std::get<std::vector<ElementRef>>(*spotify.window->read("AXChildren")).front());
    for (int i = 0; i < 60; ++i)
        padded->addChild({{"AXRole", "AXGroup"s}});
    padded->addChild()->set("AXChildren", std::vector<ElementRef>{spotify.bar});
    spotify.window->set("AXChildren", std::vector<ElementRef>{padded});
    const double began = platform.clock.mediaTime();
    EXPECT_EQ(slow.readSpotify(spotifyApplication(), true)->identity, "com.spotify.client:Spotify");
    // Looser than the limit of the walk itself, since calls outside the walk advance the clock
    // too.
    EXPECT_LT(platform.clock.mediaTime() - began, 1.0);
}

// Without trust the window is not searched at all, as the zero reads of the bar show, and the
// generic item cannot be controlled.
TEST_F(SpotifyReaderTest, WithoutTrustOrNotificationSpotifyIsGeneric) {
    platform.accessibility.trusted = false;
    const auto item = read();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->title, "Spotify");
    EXPECT_EQ(item->subtitle, "Audio playing");
    EXPECT_FALSE(item->canControl);
    EXPECT_EQ(spotify.bar->reads("AXDOMIdentifier"), 0);
}

TEST_F(SpotifyReaderTest, StopNotificationFreezesTheStoredPosition) {
    notify(spotifyInfo());
    platform.clock.advance(5);
    // This dictionary carries no track, so title and duration must survive from the first
    // notification; the stop only fixes the position at 30 + 5 = 35 s. The next 30 s therefore do
    // not count.
    notify({{"Player State", "Paused"s}}, true);
    platform.clock.advance(30);
    const auto item = read(false);
    ASSERT_TRUE(item);
    EXPECT_FALSE(item->playing);
    EXPECT_DOUBLE_EQ(item->remaining, 200 - 35);

    // A notification without a name that is not a stop changes nothing.
    notify({{"Player State", "Playing"s}});
    EXPECT_FALSE(read(false)->playing);
}

// A notification is stored only while Spotify is running, and the stored playback belongs to the
// process that was running then.
TEST_F(SpotifyReaderTest, NotificationsForAnotherProcessOrWithoutSpotifyAreIgnored) {
    platform.workspace.remove(spotifyPid);
    notify(spotifyInfo());
    EXPECT_FALSE(source.spotify().playback());

    platform.workspace.add(spotifyPid, "com.spotify.client"s, "Spotify"s);
    notify(spotifyInfo());
    ASSERT_TRUE(source.spotify().playback());
    // Spotify restarted under another process: the stored playback is not its own.
    platform.workspace.remove(spotifyPid);
    platform.workspace.add(99, "com.spotify.client"s, "Spotify"s);
    // Without trust the window cannot supply a reading either, so the generic item shows that the
    // playback stored for the old process was refused.
    platform.accessibility.trusted = false;
    const auto item = source.readSpotify(platform.workspace.applications.back(), true);
    EXPECT_EQ(item->identity, "com.spotify.client:Spotify");
}

// The second notification has another identity but the same song, and still counts as the same
// track: the identity is replaced, while the artwork resource of the first one stays.
TEST_F(SpotifyReaderTest, NotificationKeepsTheResourceOfTheSameTrack) {
    notify(spotifyInfo());
    auto info = spotifyInfo("spotify:local:Band:Album:Song:200");
    notify(info);
    EXPECT_EQ(source.spotify().playback()->item.artworkResource, "spotify:track:" + trackID);
    EXPECT_EQ(source.spotify().playback()->item.identity, "spotify:local:Band:Album:Song:200");
}

// After a skip, reads walk the window until the change shows, and a notification that still
// reports the old track where it would be by now does not end the wait.
TEST_F(SpotifyReaderTest, NavigationWaitsForTheNewTrack) {
    notify(spotifyInfo());
    const auto before = read();
    // A successful skip does two things: it presses the "Next" menu item once and opens the
    // navigation state that the rest of this test follows.
    ASSERT_TRUE(source.control(*before, PlaybackCommand::forward, std::nullopt));
    EXPECT_EQ(spotify.menuItem("Next")->actions().size(), 1u);
    ASSERT_TRUE(source.spotify().navigation());

    platform.clock.advance(1);
    // 31 is where the old track would be without a skip: 30 s at the first notification plus the 1
    // s that passed.
    notify(spotifyInfo("spotify:track:" + trackID, "Midnight City", "Playing", 31));
    EXPECT_TRUE(source.spotify().navigation()) << "the old track at the expected place";

    // The window still shows the old track too: the reading is dropped, the notification kept.
    spotify.setPosition(31);
    EXPECT_EQ(read()->identity, "spotify:track:" + trackID);
    EXPECT_TRUE(source.spotify().navigation());

    // The window shows the next track: it is taken at once.
    platform.clock.advance(0.3);
    spotify.titleLink->set("AXTitle", "Wait"s);
    spotify.titleLink->set("AXURL", "https://open.spotify.com/track/" + otherTrackID);
    spotify.setPosition(0);
    const auto after = read();
    EXPECT_EQ(after->identity, "spotify:track:" + otherTrackID);
    EXPECT_EQ(after->title, "Wait");
    EXPECT_FALSE(source.spotify().navigation());
}

// Covers the ways a wait can end: another track, the same track away from its expected position,
// or time running out.
TEST_F(SpotifyReaderTest, NavigationEndsOnADifferentTrackOrAJumpOrAfterItsWindow) {
    struct Case {
        const char* name;
        platform::UserInfo info;
        bool ends;
    };
    const Case cases[] = {
        {"same track where expected",
         spotifyInfo("spotify:track:" + trackID, "Midnight City", "Playing", 31), false},
        {"same track 5 s away",
         spotifyInfo("spotify:track:" + trackID, "Midnight City", "Playing", 36), true},
        {"another track", spotifyInfo("spotify:track:" + otherTrackID, "Wait", "Playing", 0), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MediaSource fresh;
        fresh.receiveSpotify(SpotifyPlayback::fromUserInfo(spotifyInfo()), false);
        // Each case starts from its own notification at 30 s, so the expected position one second
        // later is 31 even though the shared clock keeps advancing from case to case. A position
        // of 36 is a jump and ends the wait.
        ASSERT_TRUE(fresh.control(*fresh.readSpotify(spotifyApplication(), true),
                                  PlaybackCommand::back, std::nullopt));
        platform.clock.advance(1);
        fresh.receiveSpotify(SpotifyPlayback::fromUserInfo(c.info), false);
        EXPECT_EQ(!fresh.spotify().navigation(), c.ends);
    }

    // This source never received a notification, so the skip has no previous track to compare
    // with.
    ASSERT_TRUE(source.control(
        MediaItem{
            .identity = "x", .bundle = "com.spotify.client", .playing = true, .canControl = true},
        PlaybackCommand::forward, std::nullopt));
    EXPECT_FALSE(source.spotify().navigation()->previous);
    platform.clock.advance(2.5);
    // With no windows there is nothing to show a new track, which leaves the 2.5 s that passed as
    // the reason for the wait to end.
    spotify.application->set("AXWindows", std::vector<ElementRef>{});
    read(false);
    EXPECT_FALSE(source.spotify().navigation());
}

} // namespace

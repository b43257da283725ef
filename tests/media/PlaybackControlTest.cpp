/*
 * Drives a media source through seeking, playback commands and opening a player, against a fake
 * platform whose accessibility tree, clock, media keys and workspace stand in for the desktop's. A
 * Spotify seek is checked as a feedback loop: menu items are pressed in bursts, the slider is read
 * back, and the loop goes on, finishes or gives up. A Podcasts seek is checked as one write to a
 * slider value. The shared fixture gives each test a trusted platform with Spotify on it, and the
 * tests bend that state to provoke one outcome at a time. Within a test the state carries over
 * from case to case, so press counts, trace lines and hooks are reset where they matter.
 */
#include "FakeSpotify.h"
#include "media/MediaSource.h"

#include <gtest/gtest.h>

using namespace media_test;
using SeekResult = MediaSource::SeekResult;

namespace {

constexpr pid_t podcastsPid = 30;
constexpr pid_t toolPid = 31;

// The length of 1800 s makes slider fractions easy to check: 900 s is exactly half and 450 s a
// quarter.
MediaItem podcastEpisode(bool playing = false) {
    return MediaItem{.identity = "ep-1",
                     .bundle = "com.apple.podcasts",
                     .title = "Episode",
                     .subtitle = "Show",
                     .duration = 1800,
                     .remaining = 900,
                     .playing = playing,
                     .canControl = true};
}

// GoogleTest builds a new fixture for each test, so changes to the fake platform never leak from
// one test into another. The members are built in declaration order, and platform must come first
// because spotify is constructed from it.
class PlaybackControlTest : public ::testing::Test {
protected:
    PlaybackControlTest() {
        // Without this trust, both seeks and commands are refused, so the tests of refusal switch
        // it off themselves.
        platform.accessibility.trusted = true;
        source.setTrace([this](std::string_view line) { traced.emplace_back(line); });
    }

    // The last trace line, taken.
    std::string takeTrace() {
        // Clearing the list means a second call sees only lines traced since the first. With
        // nothing traced the result is an empty string, so a missing message shows up as a
        // mismatch.
        std::string last = traced.empty() ? "" : traced.back();
        traced.clear();
        return last;
    }

    // Spotify at the position, known from a notification (paused unless said otherwise), and
    // its item.
    MediaItem spotifyAt(double position, bool playing = false, double duration = 200) {
        // The slider and the notification must agree before a seek can work. The slider's range is
        // in milliseconds, so 200 s becomes 200000, and a seek looks for a slider whose range fits
        // the track's length. Calling this again also restores a range or position that an earlier
        // case changed.
        spotify.setPosition(position);
        spotify.slider->set("AXMaxValue", duration * 1000);
        source.receiveSpotify(SpotifyPlayback::fromUserInfo(spotifyInfo(
                                  "spotify:track:" + trackID, "Midnight City",
                                  playing ? "Playing" : "Paused", position, duration * 1000)),
                              false);
        // Spotify is taken to be the first application in the workspace, so tests that need
        // another player add it after the fixture is built.
        return *source.readSpotify(platform.workspace.applications.front(), playing);
    }

    // The callback tells the source that the seek is still wanted. Here it always agrees; the test
    // of stale seeks passes its own.
    SeekResult seek(const MediaItem& item, double target) {
        return source.seek(item, target, [] { return true; });
    }

    platform::fake::FakePlatform platform;
    FakeSpotify spotify{platform};
    MediaSource source;
    std::vector<std::string> traced;
};

TEST_F(PlaybackControlTest, SpotifySeekPressesInBurstsUntilTheSliderArrives) {
    struct Case {
        const char* name;
        double from;
        double to;
        int presses;
        SeekResult result;
    };
    // A press moves 5 s, so the count is the distance divided by 5: 90 s takes 18 presses. A burst
    // holds at most 24, so 180 s is split into 24 presses to reach 130 s and 12 more to reach 190
    // s. From 12 s to 0 the quotient 2.4 rounds to 2, which leaves the slider at 2 s, near enough
    // to finish. From 190 s a second press would land on the track's very end at 200 s, and from
    // 197 s even one would pass it.
    const Case cases[] = {
        {"10 s to 100 s in one burst of 18", 10, 100, 18, SeekResult::applied(100)},
        {"10 s to 190 s in bursts of 24 and 12", 10, 190, 36, SeekResult::applied(190)},
        {"back from 150 s to 20 s", 150, 20, 26, SeekResult::applied(20)},
        {"within 3 s nothing is pressed", 100, 98, 0, SeekResult::applied(100)},
        {"near the end a forward seek presses once", 190, 199, 1, SeekResult::applied(195)},
        {"at the end it presses none", 197, 199, 0, SeekResult::applied(197)},
        {"to the start", 12, 0, 2, SeekResult::applied(2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto item = spotifyAt(c.from);
        // The counter runs on across cases, and moving the slider by hand does not reset it.
        spotify.presses = 0;
        EXPECT_EQ(seek(item, c.to), c.result);
        EXPECT_EQ(spotify.presses, c.presses);
        // The position the source keeps must be the one the slider reached, not the one asked for:
        // a seek from 190 s to 199 s has to leave 195 s behind.
        if (c.result.kind == SeekResult::Kind::applied)
            EXPECT_DOUBLE_EQ(source.spotify().playback()->item.position, c.result.seconds);
    }
}

// After a burst of 18 from 10 s the slider is expected at 100 s: a reading within 1.6 s of that
// (more while playing, by the time since the burst) is taken at once; another reading only once
// the wait runs out, and a slider that never moved fails the seek.
TEST_F(PlaybackControlTest, BurstReadingIsAcceptedWithinItsWindow) {
    struct Case {
        const char* name;
        bool playing;
        double reading;
        SeekResult result;
        double minimumWait;
        double maximumWait;
    };
    // The window around 100 s runs from 98.4 to 101.6 while paused. While playing, its upper edge
    // moves with the clock: 102.5 is 2.5 s ahead, 0.9 s more than the 1.6 s allowed, so it is
    // accepted about 0.9 s after the burst. The reading 98.3 falls outside but is still within 3 s
    // of the target, so it counts once the wait ends. At 12.4 s the slider has moved only 2.4 s,
    // too little to count as moved.
    const Case cases[] = {
        {"low edge", false, 98.4, SeekResult::applied(98.4), 0, 0.1},
        {"high edge", false, 101.6, SeekResult::applied(101.6), 0, 0.1},
        {"just below: taken when the wait ends", false, 98.3, SeekResult::applied(98.3), 1.1, 1.2},
        {"moved too little", false, 12.4, SeekResult::unavailable(), 1.1, 1.2},
        {"playing: later readings may run ahead", true, 102.5, SeekResult::applied(102.5), 0.85,
         1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto item = spotifyAt(10, c.playing);
        spotify.presses = 0;
        // A hook set here decides where the slider goes in place of the usual 5 s step. It leaves
        // the slider at 10 s until the 18th press, so the source sees a single jump to the
        // reading.
        spotify.afterSeekPress = [&] {
            if (spotify.presses == 18)
                spotify.setPosition(c.reading);
        };
        double burstEnded = 0;
        // The handler still goes through moveSlider so that the press is counted and the hook
        // runs. The time is overwritten at every press, so what remains is the moment of the last
        // one, from which the wait is measured.
        spotify.menuItem("Seek Forward")->onAction("AXPress", [&] {
            spotify.moveSlider(5);
            burstEnded = platform.clock.mediaTime();
        });
        EXPECT_EQ(seek(item, 100), c.result);
        EXPECT_EQ(spotify.presses, 18);
        const double waited = platform.clock.mediaTime() - burstEnded;
        EXPECT_GE(waited, c.minimumWait);
        EXPECT_LE(waited, c.maximumWait);
    }
}

TEST_F(PlaybackControlTest, StaleSeekStopsAtAMultipleOfEightPresses) {
    // The 180 s seek opens with a full burst of 24 presses, which holds three checks. With one yes
    // nothing is pressed, with two 8 presses go out, with three 16. With four the whole burst of
    // 24 is sent, and the seek stops at the next question.
    for (int allowed : {1, 2, 3, 4}) {
        SCOPED_TRACE(allowed);
        const auto item = spotifyAt(10);
        spotify.presses = 0;
        int asked = 0;
        const auto result = source.seek(item, 190, [&] { return ++asked <= allowed; });
        EXPECT_EQ(result, SeekResult::unavailable());
        // The first question comes before the burst, then one before presses 0, 8 and 16.
        EXPECT_EQ(spotify.presses, 8 * std::max(allowed - 1, 0));
    }
}

TEST_F(PlaybackControlTest, SpotifySeekFailures) {
    {
        SCOPED_TRACE("no window");
        const auto item = spotifyAt(10);
        spotify.application->set("AXWindows", std::vector<ElementRef>{});
        const double began = platform.clock.mediaTime();
        EXPECT_EQ(seek(item, 100), SeekResult::needsPlayerWindow());
        // With no window at all the answer comes at once, unlike the case below, where a window
        // exists and the search is repeated for a while.
        EXPECT_LT(platform.clock.mediaTime() - began, 0.1);
        // The later cases need the window back, since spotifyAt restores only the slider and the
        // notification.
        spotify.application->set("AXWindows", std::vector<ElementRef>{spotify.window});
    }
    {
        SCOPED_TRACE("the slider's range is another track's: searched for 1.15 s");
        const auto item = spotifyAt(10);
        // The track lasts 200 s, so a slider that ends at 300 s cannot be its position slider. It
        // is set after spotifyAt, which would otherwise overwrite it.
        spotify.slider->set("AXMaxValue", 300000.0);
        const double began = platform.clock.mediaTime();
        EXPECT_EQ(seek(item, 100), SeekResult::needsPlayerWindow());
        const double searched = platform.clock.mediaTime() - began;
        // The source keeps looking because the right slider may still turn up, but the search must
        // end by 1.15 s. The lower bound shows that it did not give up after the first pass.
        EXPECT_GE(searched, 1.08);
        EXPECT_LE(searched, 1.15);
    }
    {
        SCOPED_TRACE("the item is not what Spotify last reported");
        auto item = spotifyAt(10);
        // The slider and window are still in order here, so the refusal can come only from the
        // identity that differs from the last notification.
        item.identity = "spotify:track:" + otherTrackID;
        EXPECT_EQ(seek(item, 100), SeekResult::unavailable());
    }
    {
        SCOPED_TRACE("the slider never moves");
        const auto item = spotifyAt(10);
        // An empty hook leaves the slider where it was, so the presses are accepted but have no
        // effect.
        spotify.afterSeekPress = [] {};
        // Taking the trace first drops lines left by earlier cases, so the message compared below
        // must come from this seek.
        takeTrace();
        EXPECT_EQ(seek(item, 100), SeekResult::unavailable());
        EXPECT_EQ(takeTrace(), "Spotify did not report moving after the background seek");
        spotify.afterSeekPress = nullptr;
    }
    {
        SCOPED_TRACE("the seek item is missing");
        const auto item = spotifyAt(10);
        spotify.menuItem("Seek Forward")->set("AXTitle", "Seek Ahead"s);
        takeTrace();
        EXPECT_EQ(seek(item, 100), SeekResult::unavailable());
        EXPECT_EQ(takeTrace(), "Spotify’s background seek command is unavailable");
        // Menu items are looked up by title, so the item has to be fetched by its changed name to
        // be given the old one back.
        spotify.menuItem("Seek Ahead")->set("AXTitle", "Seek Forward"s);
    }
    {
        SCOPED_TRACE("Spotify refuses the press");
        const auto item = spotifyAt(10);
        // This stays in force for the rest of the test, so a case that needs working presses has
        // to go before it.
        spotify.menuItem("Seek Forward")->refuseAction("AXPress");
        takeTrace();
        EXPECT_EQ(seek(item, 100), SeekResult::unavailable());
        EXPECT_EQ(takeTrace(), "Spotify rejected the background seek command");
    }
}

// The slider counts as moved once it is more than 2.5 s ahead (forward) or 2 s behind
// (backward). A burst that moved it is followed by the next; one that did not ends the seek.
TEST_F(PlaybackControlTest, TheSliderHasMovedOnlyPastItsThresholdInEachDirection) {
    struct Case {
        const char* name;
        double target;
        double jump; // where the first press leaves the slider, from 100
        int presses;
    };
    // Both directions start with 2 presses for 10 s. At 102.6 s the remaining 7.4 s make 1.48
    // steps, rounded to 1 more press, 3 in all. At 97.9 s the remaining 7.9 s make 1.58 steps,
    // rounded to 2 more, 4 in all. The slider then stands still, so that second burst ends the
    // seek with the same message as the cases that never moved.
    const Case cases[] = {
        {"forward 2.4 s: not moved", 110, 2.4, 2},
        {"forward 2.6 s: moved", 110, 2.6, 3},
        {"backward 1.9 s: not moved", 90, -1.9, 2},
        {"backward 2.1 s: moved", 90, -2.1, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto item = spotifyAt(100);
        spotify.presses = 0;
        spotify.afterSeekPress = [&] {
            if (spotify.presses == 1)
                spotify.setPosition(100 + c.jump);
        };
        takeTrace();
        EXPECT_EQ(seek(item, c.target), SeekResult::unavailable());
        EXPECT_EQ(spotify.presses, c.presses);
        EXPECT_EQ(takeTrace(), "Spotify did not report moving after the background seek");
    }
    // The hook refers to the loop's case by reference and must not be called once the loop is
    // over.
    spotify.afterSeekPress = nullptr;
}

// A seek may press at most its number of 5-second steps plus 12, or plus a tenth from 120 steps
// on. Here every press moves the slider only 2.5 s back, so the budget runs out first.
TEST_F(PlaybackControlTest, TheSeekBudgetIsTwelvePressesMoreOrATenthFrom120StepsOn) {
    struct Case {
        const char* name;
        double from;
        double to;
        int presses;
    };
    // From 600 s the first 20 presses reach 550 s, and 10 more reach 525 s. Five steps would still
    // be due, but the budget of 32 leaves 2, so the seek ends 20 s short. From 750 s to 100 s it
    // is 130 steps, and a tenth of that, 13, is more than 12, giving 143.
    const Case cases[] = {
        {"20 steps: 12 more", 600, 500, 32},
        {"130 steps: 13 more", 750, 100, 143},
    };
    // A step of 2.5 s is just beyond the 2 s that count as moved backward, so no burst ends the
    // seek for lack of movement and the budget is what stops it.
    spotify.afterSeekPress = [this] { spotify.setPosition(spotify.position() - 2.5); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The longer track is needed because the default of 200 s would put both starting points
        // beyond its end.
        const auto item = spotifyAt(c.from, false, 800);
        spotify.presses = 0;
        EXPECT_EQ(seek(item, c.to), SeekResult::unavailable());
        EXPECT_EQ(spotify.presses, c.presses);
    }
    spotify.afterSeekPress = nullptr;
}

// The position slider is searched at most 24 levels below the windows (its children, one level
// further, are still looked at) and among at most 1600 elements per pass.
TEST_F(PlaybackControlTest, TheSliderSearchStopsAtItsDepthAndElementLimits) {
    const auto windowWith = [&](const std::function<void(FakeElement&)>& fill) {
        auto window =
            std::make_shared<FakeElement>(FakeElement::Attributes{{"AXRole", "AXWindow"s}});
        fill(*window);
        spotify.application->set("AXWindows", std::vector<ElementRef>{window});
    };
    // Only the result for a missing slider counts as not found, whatever else the seek returns.
    // Calling spotifyAt each time puts the slider back to 10 s, as a seek that finds it moves it.
    const auto found = [&] { return seek(spotifyAt(10), 100) != SeekResult::needsPlayerWindow(); };

    for (int depth : {25, 26}) {
        SCOPED_TRACE("slider at depth " + std::to_string(depth));
        windowWith([&](FakeElement& window) {
            auto parent = window.addChild({{"AXRole", "AXGroup"s}}); // depth 1
            // The window is level 0 and the groups fill levels 1 to depth - 1, so the slider ends
            // up at exactly the given depth. At 25 it is a child of the group on level 24, the
            // last one whose children are looked at.
            for (int level = 2; level < depth; ++level)
                parent = parent->addChild({{"AXRole", "AXGroup"s}});
            parent->set("AXChildren", std::vector<ElementRef>{spotify.slider});
        });
        EXPECT_EQ(found(), depth == 25);
    }

    // The slider's group is the first child, so a stack reaches it last: after the window and
    // the other children.
    for (int others : {1597, 1598}) {
        SCOPED_TRACE(std::to_string(others) + " other elements");
        windowWith([&](FakeElement& window) {
            window.addChild({{"AXRole", "AXGroup"s}})
                ->set("AXChildren", std::vector<ElementRef>{spotify.slider});
            for (int i = 0; i < others; ++i)
                window.addChild({{"AXRole", "AXStaticText"s}});
        });
        EXPECT_EQ(found(), others == 1597);
    }
}

TEST_F(PlaybackControlTest, SeekRefusesTargetsAndItemsItCannotServe) {
    const auto item = spotifyAt(10);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The valid range is 0 to the track's 200 s. NaN needs its own case because comparing it with
    // either limit gives false, so a check for being too small or too large would let it pass.
    for (double target : {-1.0, 201.0, nan})
        EXPECT_EQ(seek(item, target), SeekResult::unavailable()) << target;
    auto unknownLength = item;
    unknownLength.duration = 0;
    // The target is 0, which lies within even an empty track, so the refusal is due to the unknown
    // length and not to the target.
    EXPECT_EQ(seek(unknownLength, 0), SeekResult::unavailable());
    const MediaItem generic{.identity = "x",
                            .bundle = "org.example.player",
                            .duration = 100,
                            .remaining = 10,
                            .playing = true,
                            .canControl = true};
    // Length and target are valid here, so what rules the seek out is the player, which is neither
    // Spotify nor Podcasts.
    EXPECT_EQ(seek(generic, 50), SeekResult::unavailable());
    platform.accessibility.trusted = false;
    EXPECT_EQ(seek(item, 100), SeekResult::unavailable());
    // A refusal must come before any press, not after a burst has already moved the playback.
    EXPECT_EQ(spotify.presses, 0);
}

// Adds a running Podcasts with a mini player whose slider sits four levels below the window. The
// window is built but not attached, so a test can first see the result without one and then call
// openWindow.
class PodcastSeekTest : public PlaybackControlTest {
protected:
    PodcastSeekTest() {
        platform.workspace.add(podcastsPid, "com.apple.podcasts"s, "Podcasts"s);
        podcasts = platform.accessibility.addApplication(podcastsPid);
        window = std::make_shared<FakeElement>(FakeElement::Attributes{{"AXRole", "AXWindow"s}});
        auto split = window->addChild({{"AXRole", "AXGroup"s}});
        // The decoy comes first and its identifier begins with that of the real content view, so a
        // search that matched only the beginning would go down the wrong branch and find no
        // slider.
        split->addChild(
            {{"AXRole", "AXButton"s}, {"AXIdentifier", "podcasts.miniPlayer.contentView.decoy"s}});
        auto content = split->addChild(
            {{"AXRole", "AXGroup"s}, {"AXIdentifier", "podcasts.miniPlayer.contentView"s}});
        auto region = content->addChild(
            {{"AXRole", "AXGroup"s}, {"AXIdentifier", "podcasts.miniPlayer.metadataRegion.1"s}});
        slider = region->addChild({{"AXRole", "AXSlider"s},
                                   {"AXIdentifier", "podcasts.miniPlayer.playbackSlider"s},
                                   {"AXMinValue", 0.0},
                                   {"AXMaxValue", 1.0}});
    }

    void openWindow() { podcasts->set("AXWindows", std::vector<ElementRef>{window}); }

    std::shared_ptr<FakeElement> podcasts;
    std::shared_ptr<FakeElement> window;
    std::shared_ptr<FakeElement> slider;
};

TEST_F(PodcastSeekTest, SliderIsSetInItsOwnRange) {
    EXPECT_EQ(seek(podcastEpisode(), 900), SeekResult::needsPlayerWindow());
    openWindow();
    EXPECT_EQ(seek(podcastEpisode(), 900), SeekResult::applied(900));
    ASSERT_EQ(slider->writes().size(), 1u);
    // The target is written as a share of the slider's range: 900 of 1800 s is 0.5 between 0 and
    // 1.
    EXPECT_EQ(slider->writes()[0].second, platform::AccessibilityValue(0.5));

    // A range that does not start at 0 shows that the minimum is added: 450 of 1800 s is a
    // quarter, a quarter of the 1800 wide range is 450, and with the minimum of 100 this gives
    // 550.
    slider->set("AXMinValue", 100.0).set("AXMaxValue", 1900.0);
    EXPECT_EQ(seek(podcastEpisode(), 450), SeekResult::applied(450));
    EXPECT_EQ(slider->writes()[1].second, platform::AccessibilityValue(550.0));

    // Minimum and maximum are now both 100, a range without width in which no position can be
    // expressed.
    slider->set("AXMaxValue", 100.0);
    EXPECT_EQ(seek(podcastEpisode(), 450), SeekResult::unavailable());
    // The range is made valid again first, so that the refused write is the only reason left for
    // the failure.
    slider->set("AXMaxValue", 1.0).set("AXMinValue", 0.0).refuseWrites("AXValue");
    EXPECT_EQ(seek(podcastEpisode(), 450), SeekResult::unavailable());
}

TEST_F(PlaybackControlTest, SpotifyCommandsPressTheFirstEnabledMenuItem) {
    const auto item = spotifyAt(10);
    // Next is still in the menu but disabled, so the source has to pass over it and go on to the
    // other title for the same command.
    spotify.menuItem("Next")->set("AXEnabled", false);
    auto nextTrack = spotify.addMenuItem("Next Track");
    EXPECT_TRUE(source.control(item, PlaybackCommand::forward, std::nullopt));
    EXPECT_TRUE(spotify.menuItem("Next")->actions().empty());
    EXPECT_EQ(nextTrack->actions(), std::vector<std::string>{"AXPress"});

    // A failed "AXEnabled" read counts as enabled.
    spotify.menuItem("Previous")->fail("AXEnabled");
    EXPECT_TRUE(source.control(item, PlaybackCommand::back, std::nullopt));
    EXPECT_EQ(spotify.menuItem("Previous")->actions().size(), 1u);

    EXPECT_TRUE(source.control(item, PlaybackCommand::toggle, false));
    EXPECT_EQ(spotify.menuItem("Play/Pause")->actions().size(), 1u);
    EXPECT_EQ(platform.mediaKeys.playPausePresses, 0);

    // Without its menu item, play/pause falls back to the media key; skipping has none.
    spotify.menuItem("Play/Pause")->refuseAction("AXPress");
    // Next has been disabled since the start of the test, so with this one no usable item for
    // skipping forward remains.
    nextTrack->set("AXEnabled", false);
    EXPECT_TRUE(source.control(item, PlaybackCommand::toggle, std::nullopt));
    EXPECT_EQ(platform.mediaKeys.playPausePresses, 1);
    EXPECT_FALSE(source.control(item, PlaybackCommand::forward, std::nullopt));
}

TEST_F(PlaybackControlTest, OtherPlayersAndTrust) {
    platform.workspace.add(toolPid, "org.example.player"s, "Player"s);
    const MediaItem generic{
        .identity = "x", .bundle = "org.example.player", .playing = true, .canControl = true};
    EXPECT_TRUE(source.control(generic, PlaybackCommand::toggle, std::nullopt));
    EXPECT_EQ(platform.mediaKeys.playPausePresses, 1);
    // A player without known menu items can be reached only through the play/pause media key,
    // which has no counterpart for skipping back.
    EXPECT_FALSE(source.control(generic, PlaybackCommand::back, std::nullopt));

    platform.mediaKeys.available = false;
    EXPECT_FALSE(source.control(generic, PlaybackCommand::toggle, std::nullopt));

    // Each condition is restored before the next one is broken, so every refusal below has a
    // single cause.
    platform.mediaKeys.available = true;
    platform.accessibility.trusted = false;
    EXPECT_FALSE(source.control(generic, PlaybackCommand::toggle, std::nullopt));
    const MediaItem notRunning{
        .identity = "x", .bundle = "org.example.gone", .playing = true, .canControl = true};
    platform.accessibility.trusted = true;
    EXPECT_FALSE(source.control(notRunning, PlaybackCommand::toggle, std::nullopt));
    // The count is still 1 from the first toggle, so none of the refused ones sent a key press.
    EXPECT_EQ(platform.mediaKeys.playPausePresses, 1);
}

TEST_F(PlaybackControlTest, PodcastsCommandsUseItsMenuIdentifiers) {
    platform.workspace.add(podcastsPid, "com.apple.podcasts"s, "Podcasts"s);
    auto podcasts = platform.accessibility.addApplication(podcastsPid);
    auto menuBar = std::make_shared<FakeElement>();
    podcasts->set("AXMenuBar", ElementRef(menuBar));
    // The items hang in an unnamed menu below the group, as children of its child, and carry
    // identifiers but no titles. They can therefore be found only by identifier.
    auto menu = menuBar->addChild({{"AXIdentifier", "controls_command_group"s}})->addChild();
    auto pause = menu->addChild({{"AXIdentifier", "pause"s}});
    auto back = menu->addChild({{"AXIdentifier", "rewind_15_sec"s}});
    // Pause and rewind have no enabled attribute and are still pressed; this item says outright
    // that it is disabled, so the command fails and the item stays untouched.
    auto forward = menu->addChild({{"AXIdentifier", "skip_30_sec"s}, {"AXEnabled", false}});

    EXPECT_TRUE(source.control(podcastEpisode(true), PlaybackCommand::toggle, false));
    EXPECT_TRUE(source.control(podcastEpisode(true), PlaybackCommand::back, std::nullopt));
    EXPECT_FALSE(source.control(podcastEpisode(true), PlaybackCommand::forward, std::nullopt));
    EXPECT_EQ(pause->actions().size(), 1u);
    EXPECT_EQ(back->actions().size(), 1u);
    EXPECT_TRUE(forward->actions().empty());
}

TEST_F(PlaybackControlTest, OpenPlayerActivatesOrStartsThePlayer) {
    MediaSource::openPlayer(spotifyAt(10));
    // Spotify is already running, so it is brought to the front by its process and not opened
    // again.
    EXPECT_EQ(platform.workspace.activations, std::vector<pid_t>{spotifyPid});

    // Podcasts is not running in this test, so it has to be started by its bundle identifier,
    // which works only once the workspace lists it as installed.
    MediaSource::openPlayer(podcastEpisode());
    EXPECT_TRUE(platform.workspace.opens.empty()) << "the desktop does not know Podcasts";
    platform.workspace.installed.insert("com.apple.podcasts");
    MediaSource::openPlayer(podcastEpisode());
    // This must be an ASSERT, since the lines below index the list and would read past its end if
    // nothing had been opened.
    ASSERT_EQ(platform.workspace.opens.size(), 1u);
    EXPECT_EQ(platform.workspace.opens[0].bundleIdentifier, "com.apple.podcasts");
    EXPECT_TRUE(platform.workspace.opens[0].activates);
}

} // namespace

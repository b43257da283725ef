/*
 * Drives a launched controller over fake platform services and checks what the notch draws, what
 * the controller's state holds and what the fakes were asked to do. Each test calls a notch
 * callback such as onPlayback or onSeek, which changes the shown state at once. The work behind it
 * reaches the player later, when settle() or advance() lets it run. So the order of press, look,
 * settle and advance is the subject of most tests: looking before settle() sees the optimistic
 * state, looking after it sees the delivered or failed command. The fixtures differ in the player
 * they present.
 */
#include "NotchAppTestSupport.h"
#include "media/MediaSource.h"

#include <gtest/gtest.h>

using namespace app_test;
using platform::ElementRef;
using platform::fake::FakeElement;

namespace {

// A fixture uses its id in more than one fake, for example in the workspace and the audio process
// list, so that the entries describe one process.
constexpr pid_t tvPid = 40;
constexpr pid_t podcastsPid = 41;
constexpr pid_t spotifyPid = 42;

// The TV app making sound: every read shows it playing, and play/pause reaches it through the
// media key.
struct SoundingPlayer : AppFixture {
    SoundingPlayer(std::vector<std::string> arguments = {"noctavel"})
        : AppFixture(std::move(arguments)) {
        fake.accessibility.trusted = true;
        fake.workspace.add(tvPid, "com.apple.TV"s, "TV"s);
        fake.audioSystem.processList = {{tvPid, true, std::nullopt}};
        // Launching comes last because the launch already reads the player: the tests expect it to
        // be shown as playing right after construction.
        launch();
    }

    // Comparing the optional with true or false also fails when it is empty, so the tests need no
    // separate check for that.
    std::optional<bool> shownPlaying() const { return app->notch().shownPlaying(); }
    // Without an alert this gives "", so comparing with "" checks that none is up.
    std::string alertTitle() const { return app->notch().alert ? app->notch().alert->title : ""; }
};

TEST(NotchAppCommands, TwoQuickTogglesAlternateFromTheShownState) {
    SoundingPlayer f;
    ASSERT_EQ(f.shownPlaying(), true);
    // Nothing settles between the two presses, so the second is judged against the optimistic
    // state. The shown value goes true, false, true although the TV reads as playing throughout.
    f.app->notch().onPlayback(PlaybackCommand::toggle);
    EXPECT_EQ(f.shownPlaying(), false);
    // A copy of the id, since the next press replaces the record it comes from.
    const auto first = f.app->state().playbackFeedback->id;
    f.app->notch().onPlayback(PlaybackCommand::toggle);
    EXPECT_EQ(f.shownPlaying(), true);
    EXPECT_NE(f.app->state().playbackFeedback->id, first) << "the second press replaces the record";
    EXPECT_TRUE(f.app->state().playbackFeedback->expected);

    // Both presses are delivered here. They do not cancel each other out: the media key is pressed
    // twice, and the surviving record gets its confirmAfter time.
    f.settle();
    EXPECT_EQ(f.fake.mediaKeys.playPausePresses, 2);
    EXPECT_TRUE(f.app->state().playbackFeedback->confirmAfter);
    EXPECT_EQ(f.alertTitle(), "");
}

// Once the program is ending, a command's follow-ups (the confirmation deadline, the refresh
// after the command) no longer run.
TEST(NotchAppCommands, TerminationCancelsTheCommandsFollowUps) {
    SoundingPlayer f;
    f.app->notch().onPlayback(PlaybackCommand::toggle);
    // Delivers the command first, so that its follow-ups are all that is left for willTerminate()
    // to cancel.
    f.settle();
    f.fake.audioSystem.processList.clear(); // a read now would find the TV silent
    f.app->willTerminate();
    // Two seconds take the clock past the 1.15 s confirmation deadline, which would have removed
    // the record. A refresh would have turned playing to false, as the process list is now empty.
    f.advance(2.0);
    EXPECT_TRUE(f.app->state().playbackFeedback) << "the confirmation deadline ran";
    EXPECT_TRUE(f.app->notch().media()->playing) << "a refresh read ran";
}

// The TV keeps reading as playing after a pause was sent: the optimistic pause is drawn until
// 1.15 s after the press, then the real state.
TEST(NotchAppCommands, UnconfirmedToggleFallsBackToTheRealState) {
    SoundingPlayer f;
    f.app->notch().onPlayback(PlaybackCommand::toggle);
    f.settle();
    // The advances add up to 1.0 s and then 1.2 s, on either side of the 1.15 s limit.
    f.advance(1.0);
    EXPECT_EQ(f.shownPlaying(), false);
    f.advance(0.2);
    EXPECT_FALSE(f.app->state().playbackFeedback);
    EXPECT_EQ(f.shownPlaying(), true);
}

// A read showing the expected state confirms the toggle only from 0.1 s after the delivery, so
// a read that started before the command cannot end it; a read of another player always does.
TEST(NotchAppCommands, ConfirmationWaitsForTheDelivery) {
    SoundingPlayer f;
    f.app->notch().onPlayback(PlaybackCommand::toggle);
    // A copy of the last real read, which still says playing because the optimistic state is kept
    // apart from it. Keeping its identity matters: an item from another player would end the
    // toggle at once.
    MediaItem paused = *f.app->notch().media();
    paused.playing = false;

    // The same read is applied three times, before the delivery, right after it and 0.1 s later.
    // Just the last one may clear the record.
    f.app->applyMedia(paused);
    EXPECT_TRUE(f.app->state().playbackFeedback) << "not delivered yet";
    f.settle();
    f.app->applyMedia(paused);
    EXPECT_TRUE(f.app->state().playbackFeedback) << "delivered just now";
    f.fake.clock.advance(0.1);
    f.app->applyMedia(paused);
    EXPECT_FALSE(f.app->state().playbackFeedback);
    EXPECT_FALSE(f.app->notch().optimisticPlaying);
    EXPECT_EQ(f.shownPlaying(), false);

    // This toggle is never settled, so the other player's read ends it without waiting for a
    // delivery. The optimistic state has to go too, or the new player would be drawn with a state
    // meant for the TV.
    f.app->notch().onPlayback(PlaybackCommand::toggle);
    f.app->applyMedia(song("other", true, "com.spotify.client"));
    EXPECT_FALSE(f.app->state().playbackFeedback);
    EXPECT_FALSE(f.app->notch().optimisticPlaying);
}

TEST(NotchAppCommands, UndeliveredCommandsRaiseOneAlertEveryFourSeconds) {
    SoundingPlayer f;
    // Switched off after the launch, so the TV is still shown and the failure appears at delivery.
    f.fake.mediaKeys.available = false;
    f.app->notch().onPlayback(PlaybackCommand::toggle);
    f.settle();
    EXPECT_EQ(f.alertTitle(), "Playback control unavailable");
    EXPECT_EQ(f.app->notch().alert->detail, "Open the player to control playback");
    EXPECT_EQ(f.app->notch().alert->symbol, "speaker.slash");
    EXPECT_FALSE(f.app->state().playbackFeedback);
    EXPECT_EQ(f.shownPlaying(), true) << "the optimistic state is reverted";

    const auto first = f.app->notch().alert;
    f.advance(3.9);
    // A different command from the first, which shows that the quiet period is shared between
    // commands and not counted for each kind.
    f.app->notch().onPlayback(PlaybackCommand::forward);
    f.settle();
    EXPECT_EQ(f.app->notch().alert, first) << "a second failure within 4 s is quiet";

    // Now 4.1 s after the first alert but 0.2 s after the quiet failure. The alert is raised
    // again, so a quiet failure does not restart the four seconds.
    f.advance(0.2);
    f.app->notch().onPlayback(PlaybackCommand::toggle);
    f.settle();
    EXPECT_NE(f.app->notch().alert, first) << "raised again";
    EXPECT_EQ(f.alertTitle(), "Playback control unavailable");
}

TEST(NotchAppCommands, CommandsWithoutControlAskForTrust) {
    AppFixture f;
    f.launch();
    f.app->notch().onPlayback(PlaybackCommand::toggle);
    EXPECT_EQ(f.fake.accessibility.trustRequests, 0) << "nothing shown, nothing done";

    // An item has to be shown first: the same kind of callback with an empty notch asked for
    // nothing above.
    f.app->applyMedia(song("a", true, "com.spotify.client", false));
    f.app->notch().onPlayback(PlaybackCommand::forward);
    EXPECT_EQ(f.fake.accessibility.trustRequests, 1);
    ASSERT_TRUE(f.app->notch().alert);
    EXPECT_EQ(f.app->notch().alert->title, "Enable playback controls");
    EXPECT_EQ(f.app->notch().alert->detail, "Choose Allow Playback Controls… in Noctavel’s menu");
    EXPECT_EQ(f.app->notch().alert->symbol, "lock");

    f.fake.clock.advance(0.5); // an alert raised from now on differs from the one shown
    const auto shown = f.app->notch().alert;
    // The request count goes from 1 to 2, so each refused attempt asks again. No seek is begun, so
    // the notch does not hold a position that cannot be applied.
    f.app->notch().onSeek(100);
    EXPECT_EQ(f.fake.accessibility.trustRequests, 2);
    EXPECT_EQ(f.app->notch().alert, shown) << "a seek only asks";
    EXPECT_FALSE(f.app->state().seeking);
}

// Podcasts in a temporary place with a window that holds the mini player's slider (0 … 1).
struct PausedPodcast : AppFixture {
    // With --diagnostics the seek results are printed to standard output, where the tests look for
    // them.
    PausedPodcast() : AppFixture({"noctavel", "--diagnostics"}) {
        fake.accessibility.trusted = true;
        fake.workspace.add(podcastsPid, "com.apple.podcasts"s, "Podcasts"s);
        fake.workspace.installed.insert("com.apple.podcasts");
        podcasts = fake.accessibility.addApplication(podcastsPid);
        // The window is built but not yet listed by the application element, which is how a closed
        // window looks to the controller until openWindow() is called.
        window = std::make_shared<FakeElement>(FakeElement::Attributes{{"AXRole", "AXWindow"s}});
        auto content = window->addChild(
            {{"AXRole", "AXGroup"s}, {"AXIdentifier", "podcasts.miniPlayer.contentView"s}});
        // The slider lies two groups below the window, so a seek has to walk down the tree. Its
        // range of 0 to 1 makes a written value a fraction of the duration: 900 of 1800 s is 0.5.
        slider = content
                     ->addChild({{"AXRole", "AXGroup"s},
                                 {"AXIdentifier", "podcasts.miniPlayer.metadataRegion"s}})
                     ->addChild({{"AXRole", "AXSlider"s},
                                 {"AXIdentifier", "podcasts.miniPlayer.playbackSlider"s},
                                 {"AXMinValue", 0.0},
                                 {"AXMaxValue", 1.0}});
        launch();
        // Nothing is expected at this path, so the episode comes from the applyMedia() calls below
        // and not from podcast data on the machine.
        app->mediaSource().setPodcastContainer("/nonexistent");
        MediaItem episode{.identity = "ep-1",
                          .bundle = "com.apple.podcasts",
                          .title = "Episode",
                          .subtitle = "Show",
                          .duration = 1800,
                          .remaining = 900,
                          .playing = true,
                          .canControl = true};
        // Applied as playing and then as paused, so the controller sees a player being paused and
        // keeps its item shown.
        app->applyMedia(episode);
        episode.playing = false;
        app->applyMedia(episode);
    }

    // Whether a test calls this before or after onSeek() decides whether the first attempt finds
    // the slider.
    void openWindow() { podcasts->set("AXWindows", std::vector<ElementRef>{window}); }

    std::shared_ptr<FakeElement> podcasts;
    std::shared_ptr<FakeElement> window;
    std::shared_ptr<FakeElement> slider;
};

TEST(NotchAppCommands, PausedPodcastSeekOpensTheClosedWindowOnceAndRetries) {
    PausedPodcast f;
    ASSERT_EQ(f.app->notch().shownPlaying(), false);
    // The capture has to begin before the seek and ends with GetCapturedStdout(). GoogleTest
    // allows one standard output capture at a time.
    testing::internal::CaptureStdout();
    f.app->notch().onSeek(900);
    EXPECT_EQ(f.app->notch().pendingSeekSeconds(), 900);
    // Seeking sets the paused item's deadline to 6 s from now, so the item does not leave the
    // notch while the window is being opened.
    EXPECT_EQ(f.app->state().pauseDeadline, f.fake.clock.mediaTime() + 6);
    f.settle();
    ASSERT_EQ(f.fake.workspace.opens.size(), 1u);
    EXPECT_FALSE(f.fake.workspace.opens[0].activates) << "opened in the background";

    // The window is listed before the opening is reported finished, so the retry finds the slider.
    f.openWindow();
    f.fake.workspace.finishOpening();
    f.advance(0.39);
    EXPECT_TRUE(f.slider->writes().empty()) << "the retry waits 0.4 s after the open";
    f.advance(0.02);
    ASSERT_EQ(f.slider->writes().size(), 1u);
    // 900 s of 1800 s on a slider from 0 to 1.
    EXPECT_EQ(f.slider->writes()[0].second, platform::AccessibilityValue(0.5));
    EXPECT_EQ(f.app->notch().pendingSeekSeconds(), 900);
    EXPECT_TRUE(f.app->state().seeking);

    // Just over the 0.55 s hold. Until then the sought position stays drawn although the slider
    // has already been written.
    f.advance(0.56);
    EXPECT_FALSE(f.app->state().seeking) << "the sought position is held 0.55 s";
    EXPECT_FALSE(f.app->notch().pendingSeekSeconds());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("seek applied: com.apple.podcasts at 15:00\n"), std::string::npos) << out;
    EXPECT_FALSE(f.app->notch().alert);
    EXPECT_EQ(f.fake.workspace.opens.size(), 1u);
}

TEST(NotchAppCommands, PodcastWindowThatStaysClosedFailsAfterOneRetry) {
    PausedPodcast f;
    testing::internal::CaptureStdout();
    f.app->notch().onSeek(900);
    // The first attempt fails here and asks for the window. openWindow() is never called, so the
    // retry 0.4 s after the opening finds it closed as well and the seek gives up.
    f.settle();
    f.fake.workspace.finishOpening();
    f.advance(0.5);
    EXPECT_EQ(f.fake.workspace.opens.size(), 1u) << "opened once only";
    ASSERT_TRUE(f.app->notch().alert);
    EXPECT_EQ(f.app->notch().alert->title, "Couldn’t seek");
    EXPECT_EQ(f.app->notch().alert->detail, "Open the player window and try again");
    EXPECT_EQ(f.app->notch().alert->symbol, "exclamationmark.circle");
    EXPECT_FALSE(f.app->state().seeking);
    EXPECT_FALSE(f.app->notch().pendingSeekSeconds());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("seek failed: com.apple.podcasts, needsPlayerWindow\n"), std::string::npos)
        << out;
}

TEST(NotchAppCommands, SeekingTwiceQuicklyAppliesOnlyTheSecond) {
    PausedPodcast f;
    f.openWindow();
    f.app->notch().onSeek(900);
    // Replaces the first seek before its work has run, so 900 never reaches the slider. The single
    // write is 450 / 1800 = 0.25.
    f.app->notch().onSeek(450);
    f.settle();
    ASSERT_EQ(f.slider->writes().size(), 1u);
    EXPECT_EQ(f.slider->writes()[0].second, platform::AccessibilityValue(0.25));
    EXPECT_EQ(f.app->notch().pendingSeekSeconds(), 450);
}

TEST(NotchAppCommands, SeekResultForAnItemNoLongerShownIsDropped) {
    PausedPodcast f;
    f.openWindow();
    f.app->notch().onSeek(900);
    // Comes before settle(), while the write is still outstanding. Carrying on would move the
    // podcast's slider for an item that has left the notch.
    f.app->applyMedia(song("other", true, "com.spotify.client"));
    EXPECT_FALSE(f.app->state().seeking) << "another item abandons the seek";
    f.settle();
    EXPECT_TRUE(f.slider->writes().empty());
    EXPECT_FALSE(f.app->notch().alert);
}

// Spotify known from its notification, with its window closed.
struct SpotifyWithoutWindow : AppFixture {
    SpotifyWithoutWindow() {
        fake.accessibility.trusted = true;
        fake.workspace.add(spotifyPid, "com.spotify.client"s, "Spotify"s);
        fake.audioSystem.processList = {{spotifyPid, true, std::nullopt}};
        launch();
        // Sent after the launch, once the controller is running. No accessibility application is
        // added for Spotify, so a seek finds no window to work on.
        fake.playbackNotifications.spotify.call(
            platform::UserInfo{{"Track ID", "spotify:track:4uLU6hMCjMI75M1A2tKUQC"s},
                               {"Name", "Midnight City"s},
                               {"Artist", "M83"s},
                               {"Duration", 243000.0},
                               {"Playback Position", 10.0},
                               {"Player State", "Playing"s}});
        settle();
    }

    std::string alertTitle() const { return app->notch().alert ? app->notch().alert->title : ""; }
};

TEST(NotchAppCommands, SpotifyNotificationIsShown) {
    SpotifyWithoutWindow f;
    const auto& shown = f.app->notch().media();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->identity, "spotify:track:4uLU6hMCjMI75M1A2tKUQC");
    EXPECT_EQ(shown->title, "Midnight City");
    EXPECT_EQ(shown->subtitle, "M83");
    // The notification gives the duration in milliseconds: 243000 becomes 243 s.
    EXPECT_DOUBLE_EQ(shown->duration, 243);
    EXPECT_TRUE(shown->canControl);
    // Seeking is offered even with the window closed, so the missing window shows up when a seek
    // is tried.
    EXPECT_TRUE(shown->supportsSeeking());
}

TEST(NotchAppCommands, SpotifySeekWithoutWindowExplainsWithoutRetrying) {
    SpotifyWithoutWindow f;
    // Installed as Podcasts is in its fixture, so the empty list of opens below cannot be put down
    // to a player that is not installed.
    f.fake.workspace.installed.insert("com.spotify.client");
    f.app->notch().onSeek(100);
    f.settle();
    ASSERT_TRUE(f.app->notch().alert);
    EXPECT_EQ(f.app->notch().alert->title, "Couldn’t seek");
    EXPECT_EQ(f.app->notch().alert->detail, "Spotify’s window needs to be open to scrub");
    EXPECT_TRUE(f.fake.workspace.opens.empty());
    EXPECT_FALSE(f.app->state().seeking);
}

TEST(NotchAppCommands, SkippingSpotifyDropsAPendingSeek) {
    SpotifyWithoutWindow f;
    f.app->notch().onSeek(100);
    ASSERT_EQ(f.app->notch().pendingSeekSeconds(), 100);
    // The pending 100 s belong to the track being skipped, so the seek is dropped at once, before
    // anything settles.
    f.app->notch().onPlayback(PlaybackCommand::forward);
    EXPECT_FALSE(f.app->state().seeking);
    EXPECT_FALSE(f.app->notch().pendingSeekSeconds());
    f.settle();
    // Rules out just the seek's alert, so an alert about the skip itself would not fail the test.
    EXPECT_NE(f.alertTitle(), "Couldn’t seek") << "the abandoned seek ends quietly";
}

TEST(NotchAppCommands, OpeningThePlayerActivatesItAndCollapses) {
    SoundingPlayer f;
    f.app->notch().onExpand();
    ASSERT_TRUE(f.app->state().manuallyExpanded);
    f.app->notch().onOpenPlayer();
    // Compares the whole list, so a second activation or one of another process fails too.
    EXPECT_EQ(f.fake.workspace.activations, std::vector<pid_t>{tvPid});
    EXPECT_FALSE(f.app->state().manuallyExpanded);
}

} // namespace

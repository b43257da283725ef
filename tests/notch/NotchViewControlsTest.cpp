/*
 * Drives the notch view through its state and pointer input, and checks which controls it offers,
 * where they sit and which callbacks they raise. A test sets media, activities, presented and
 * expanded, lets frames pass with tick, runFrames or settle, and then reads buttons or clicks. The
 * attached log records the callbacks, so a click is judged by what arrived there. Where a click
 * asks for the panel to open, the test sets expanded itself. Timers follow a clock that tests
 * advance by hand.
 */
#include "NotchViewTestSupport.h"

#include <algorithm>
#include <functional>

namespace notch_test {
namespace {

class Controls : public NotchViewTest {
protected:
    // GoogleTest runs this before each test body, so the log is attached before the first state
    // change.
    void SetUp() override { log.attach(view); }

    // settle comes last because row buttons are made only once the panel has come to rest. A call
    // replaces the media and the whole activity list, so it can also start a new round within one
    // test.
    void openWith(std::optional<MediaItem> item, std::vector<LiveActivity> activities = {}) {
        view.setMedia(std::move(item));
        view.activities = std::move(activities);
        view.presented = true;
        view.expanded = true;
        settle();
    }

    // Labels keep the order of the view's button list, not of the screen: Pause playback follows
    // Next track although it is drawn before it.
    std::vector<std::string> rowLabels() {
        std::vector<std::string> labels;
        for (const auto& button : view.rowButtons())
            labels.push_back(button->accessibilityLabel());
        return labels;
    }
};

// The open panel's buttons are made again whenever what they offer changes, and never show a
// stale label.
TEST_F(Controls, ButtonsFollowWhatThePanelOffers) {
    struct Case {
        const char* what;
        std::function<void()> change;
        std::vector<std::string> shown;
        std::vector<std::string> gone;
    };
    // Each change starts from the same open panel with a 120 second timer, which is why advancing
    // the clock by 121 finishes it.
    const Case cases[] = {
        {"the player pauses",
         [&] { view.setMedia(plainItem(false)); },
         {"Resume playback"},
         {"Pause playback"}},
        {"a player that can skip",
         [&] { view.setMedia(spotifyItem()); },
         {"Previous track", "Next track", "Open Midnight City in the player"},
         {"Open Field Recording in the player"}},
        {"the timer is paused",
         [&] { view.activities = {pausedTimer("t1", "Tea", 60)}; },
         {"Resume Tea"},
         {"Pause Tea"}},
        {"the timer runs out",
         [&] { platform.clock.advance(121); },
         {"Dismiss Tea"},
         {"Pause Tea"}},
        {"another activity",
         [&] { view.activities.push_back(external("up", "Upload")); },
         {"Dismiss Upload"},
         {}},
    };
    for (const auto& c : cases) {
        // Undoes the previous change. The clock is not turned back after the timer case, so Pause
        // Tea returns only because a new timer is made here.
        openWith(plainItem(), {runningTimer("t1", "Tea", 120)});
        // Checking the starting labels gives the gone lists their meaning: what is missing later
        // was there before.
        ASSERT_EQ(rowLabels(),
                  (std::vector<std::string>{"Open Field Recording in the player", "Open player",
                                            "Pause playback", "Sound controls", "Pause Tea",
                                            "Dismiss Tea"}));
        c.change();
        settle();
        const auto labels = rowLabels();
        for (const auto& label : c.shown)
            EXPECT_NE(std::find(labels.begin(), labels.end(), label), labels.end())
                << c.what << ": " << label;
        for (const auto& label : c.gone)
            EXPECT_EQ(std::find(labels.begin(), labels.end(), label), labels.end())
                << c.what << ": " << label;
    }
}

// Frames follow from the lines they are centred on: the title is 47 high around 60, so it starts
// at 36.5, and transport buttons are 48 high around 157, so they start at 133. Row buttons sit 6
// below the top of their row, at 189 and, one row of 46 further, at 235.
TEST_F(Controls, TheOpenPanelGetsItsButtonsWhereTheGlyphsAreDrawn) {
    openWith(spotifyItem(), {runningTimer("t1", "Tea", 120), external("up", "Upload")});
    EXPECT_EQ(rowLabels(), (std::vector<std::string>{
                               "Open Midnight City in the player", "Open player", "Previous track",
                               "Next track", "Pause playback", "Sound controls", "Pause Tea",
                               "Dismiss Tea", "Dismiss Upload"}));
    // Media row at 24: header centre 60, transport line 157, activity rows from 183.
    NotchButton* title = rowButton("Open Midnight City in the player");
    EXPECT_EQ(title->frame(), (Rect{97, 36.5, 261, 47}));
    EXPECT_EQ(title->toolTip, "Midnight City");
    EXPECT_EQ(rowButton("Open player")->frame(), (Rect{47, 133, 50, 48}));
    EXPECT_EQ(rowButton("Previous track")->frame(), (Rect{118, 133, 50, 48}));
    EXPECT_EQ(rowButton("Pause playback")->frame(), (Rect{189, 133, 50, 48}));
    EXPECT_EQ(rowButton("Next track")->frame(), (Rect{260, 133, 50, 48}));
    EXPECT_EQ(rowButton("Sound controls")->frame(), (Rect{331, 133, 50, 48}));
    EXPECT_EQ(rowButton("Pause Tea")->frame(), (Rect{338, 189, 34, 30}));
    EXPECT_EQ(rowButton("Dismiss Tea")->frame(), (Rect{373, 189, 32, 30}));
    EXPECT_EQ(rowButton("Dismiss Upload")->frame(), (Rect{373, 235, 32, 30}));
    // The transport glyphs sit on the same line.
    EXPECT_EQ(view.transportPlayIcon().frame(), (Rect{190, 133, 48, 48}));
    EXPECT_EQ(view.transportPlayIcon().opacity(), 1);
    EXPECT_EQ(view.transportBackIcon().symbolName(), "backward.fill");
}

// Three activities are one more than a page holds, so the pager buttons join the list, and b, on
// the next page, gets no dismissal.
TEST_F(Controls, EachOpenPanelButtonRaisesItsCallback) {
    platform.appearance.setReduceMotion(true);
    openWith(spotifyItem(),
             {runningTimer("t1", "Tea", 120), external("a", "A"), external("b", "B")});
    // Labels are copied first and each button is looked up again by label, so no button pointer is
    // held across a callback.
    const std::vector<std::string> labels = rowLabels();
    for (const std::string& label : labels)
        rowButton(label)->run();
    EXPECT_EQ(log.openPlayer, 2); // title and "Open player"
    EXPECT_EQ(log.soundMenu, 1);
    EXPECT_EQ(log.playback,
              (std::vector<PlaybackCommand>{PlaybackCommand::back, PlaybackCommand::forward,
                                            PlaybackCommand::toggle}));
    EXPECT_EQ(log.toggles, std::vector<std::string>{"t1"});
    EXPECT_EQ(log.dismissals, (std::vector<std::string>{"t1", "external.a"}));
    // The callback receives a step, not a page number. The previous button raises -1 even from the
    // first page, so limiting the result is left to the handler.
    EXPECT_EQ(log.pages, (std::vector<int>{-1, 1}));
    // The pager buttons cover the chevrons under the two rows.
    EXPECT_EQ(rowButton("Previous activities")->frame(), (Rect{17, 276, 35, 24}));
    EXPECT_EQ(rowButton("Next activities")->frame(), (Rect{376, 276, 35, 24}));
}

// Compact state settles first so that only the opening is timed. Six frames in, the panel is still
// moving and has no buttons. Removal does not wait: one tick after expanded turns false the list
// is empty.
TEST_F(Controls, ButtonsAppearOnlyOnceThePanelHasSettled) {
    view.setMedia(spotifyItem());
    view.presented = true;
    settle();
    view.expanded = true;
    runFrames(6);
    EXPECT_TRUE(view.rowButtons().empty());
    runFrames(240);
    EXPECT_FALSE(view.rowButtons().empty());

    // Collapsing removes them and does not build them again.
    view.expanded = false;
    tick();
    EXPECT_TRUE(view.rowButtons().empty());
    // Six characters cover the first field of the key and its separator; the rest of the key is
    // left open.
    EXPECT_EQ(view.layoutKey().substr(0, 6), "false|");
}

TEST_F(Controls, SwitchingPagesRebuildsTheRowsButAnIdenticalTickDoesNot) {
    std::vector<LiveActivity> five;
    for (const char* id : {"a", "b", "c", "d", "e"})
        five.push_back(external(id, std::string("Job ") + id));
    openWith(std::nullopt, five);
    EXPECT_EQ(rowLabels(), (std::vector<std::string>{"Dismiss Job a", "Dismiss Job b",
                                                     "Previous activities", "Next activities"}));
    // The address tells a kept button from a new one with the same label. It may dangle after the
    // page change below, so it is not used again.
    const NotchButton* first = view.rowButtons().front().get();
    tick();
    EXPECT_EQ(view.rowButtons().front().get(), first);

    view.page = 2;
    tick();
    EXPECT_EQ(rowLabels(), (std::vector<std::string>{"Dismiss Job e", "Previous activities",
                                                     "Next activities"}));
    // One row on this page: the pager follows directly under it.
    EXPECT_EQ(rowButton("Next activities")->frame().y, 46 + 46 + 1);
}

TEST_F(Controls, PausingATimerFlipsItsButtonLabel) {
    openWith(std::nullopt, {runningTimer("t1", "Tea", 120)});
    EXPECT_NE(rowButton("Pause Tea"), nullptr);
    // The id stays t1, so the new label has to come from the timer's changed state and not from a
    // different activity.
    view.activities = {pausedTimer("t1", "Tea", 100)};
    tick();
    EXPECT_EQ(rowButton("Pause Tea"), nullptr);
    EXPECT_NE(rowButton("Resume Tea"), nullptr);
}

TEST_F(Controls, AFinishedTimerOnlyOffersDismissal) {
    openWith(std::nullopt, {runningTimer("t1", "Tea", 1)});
    EXPECT_NE(rowButton("Pause Tea"), nullptr);
    // Only the clock moves here, 2 seconds for a timer of 1; the next tick must notice without the
    // activity list being set again.
    platform.clock.advance(2);
    tick();
    EXPECT_EQ(rowLabels(), std::vector<std::string>{"Dismiss Tea"});
}

// The item keeps reporting paused throughout. Both glyphs, the compact button and the row button
// must all follow optimisticPlaying, or they would contradict each other.
TEST_F(Controls, TheOptimisticPlayStateWinsOverTheReportedOne) {
    openWith(spotifyItem("spotify:track:1", false));
    EXPECT_EQ(view.transportPlayIcon().symbolName(), "play.fill");
    EXPECT_NE(rowButton("Resume playback"), nullptr);
    view.optimisticPlaying = true;
    tick();
    EXPECT_EQ(view.transportPlayIcon().symbolName(), "pause.fill");
    EXPECT_EQ(view.hoverIcon().symbolName(), "pause.fill");
    EXPECT_EQ(view.playbackButton().accessibilityLabel(), "Pause playback");
    EXPECT_NE(rowButton("Pause playback"), nullptr);
}

// Each skip direction has its own flag, so next can be offered without previous. The missing glyph
// stays an object with opacity 0, while its button is not made at all.
TEST_F(Controls, AnItemWithoutABackControlShowsNoBackGlyphOrButton) {
    MediaItem vlc{.identity = "vlc:1",
                  .bundle = "org.videolan.vlc",
                  .title = "Film",
                  .duration = 100,
                  .remaining = 50,
                  .playing = true,
                  .canControl = true,
                  .desktop =
                      DesktopMedia::Controls{.seek = false, .previous = false, .next = true}};
    openWith(vlc);
    EXPECT_EQ(view.transportBackIcon().opacity(), 0);
    EXPECT_EQ(view.transportForwardIcon().opacity(), 1);
    EXPECT_EQ(view.transportForwardIcon().symbolName(), "forward.fill");
    EXPECT_NE(rowButton("Next item"), nullptr);
    EXPECT_EQ(rowButton("Previous item"), nullptr);
    // Not seekable: no scrubber.
    EXPECT_TRUE(view.scrubber().isHidden());
}

// Media that cannot be toggled differs from no media: the compact button is hidden here, whereas
// activities without media turn it into Show activities.
TEST_F(Controls, BrowserAudioHasNoToggleAnywhere) {
    openWith(browserAudioItem());
    EXPECT_EQ(rowButton("Pause playback"), nullptr);
    EXPECT_EQ(view.transportPlayIcon().opacity(), 0);
    view.expanded = false;
    settle();
    EXPECT_TRUE(view.playbackButton().isHidden());
}

TEST_F(Controls, WithNothingToShowTheNotchAreaExpandsThePanel) {
    view.presented = true;
    settle();
    EXPECT_TRUE(view.playbackButton().isHidden());
    EXPECT_TRUE(view.artworkButton().isHidden());
    // The middle of the bar, which is 32 high. With both side buttons hidden, the click falls to
    // the centre button.
    click({214, 16});
    EXPECT_EQ(log.expands, 1);
    view.expanded = true;
    tick();
    EXPECT_EQ(view.centerButton().accessibilityLabel(), "Collapse notch");
}

// Without media the button beside the notch has nothing to play, so it asks for the panel instead;
// the empty playback log shows that no command goes out as well.
TEST_F(Controls, WithActivitiesButNoMediaThePlayPauseAreaExpands) {
    view.activities = {runningTimer("t1", "Tea", 120)};
    view.presented = true;
    settle();
    EXPECT_FALSE(view.playbackButton().isHidden());
    EXPECT_EQ(view.playbackButton().accessibilityLabel(), "Show activities");
    click(centerOf(view.geometry().waveHitArea()));
    EXPECT_EQ(log.expands, 1);
    EXPECT_TRUE(log.playback.empty());
}

// The same spot now sends a toggle, and the expand count stays at 0: with media present, the
// button no longer opens the panel.
TEST_F(Controls, CompactPlayPauseTogglesTheMedia) {
    view.setMedia(spotifyItem());
    view.presented = true;
    settle();
    EXPECT_EQ(view.playbackButton().accessibilityLabel(), "Pause playback");
    click(centerOf(view.geometry().waveHitArea()));
    EXPECT_EQ(log.playback, std::vector<PlaybackCommand>{PlaybackCommand::toggle});
    EXPECT_EQ(log.expands, 0);
}

// One button serves both states and moves with the artwork, so the clicks aim at the middle of its
// frame each time: (94, 16) in the 20 square, (52, 60) in the 64 one. Both counts are checked
// after each click to show that just one callback was raised.
TEST_F(Controls, ArtworkClickExpandsWhenCollapsedAndOpensThePlayerWhenOpen) {
    view.setMedia(spotifyItem());
    view.presented = true;
    settle();
    EXPECT_EQ(view.artworkButton().frame(), (Rect{84, 6, 20, 20}));
    click({94, 16});
    EXPECT_EQ(log.expands, 1);
    EXPECT_EQ(log.openPlayer, 0);

    view.expanded = true;
    settle();
    EXPECT_EQ(view.artworkButton().frame(), (Rect{20, 28, 64, 64}));
    EXPECT_EQ(view.artworkButton().accessibilityLabel(), "Open Midnight City in the player");
    click({52, 60});
    EXPECT_EQ(log.openPlayer, 1);
    EXPECT_EQ(log.expands, 1);
}

// A press alone does nothing; the release decides, and y 200 lies well outside the button.
TEST_F(Controls, ReleasingAwayFromAButtonCancelsTheClick) {
    view.presented = true;
    settle();
    view.mouseDown({214, 16});
    view.mouseDragged({214, 200});
    view.mouseUp({214, 200});
    EXPECT_EQ(log.expands, 0);
}

TEST_F(Controls, ScrubDragCommitsClampedPositions) {
    openWith(spotifyItem());
    ASSERT_FALSE(view.scrubber().isHidden());
    // The control is 23 high around a track of 5, so the pointer can grab it slightly above or
    // below the line.
    EXPECT_EQ(view.scrubber().frame(), (Rect{65, 108, 298, 23}));
    EXPECT_EQ(view.cursorAt({200, 119}), PointerCursor::pointingHand);

    // 74.5 of 298 is a quarter, shown at once as 50 of the item's 200 seconds. The drag continues
    // outside the control, with x 600 clamped to the end and x -50 to the start.
    view.mouseDown({65 + 74.5, 119});
    EXPECT_TRUE(view.isScrubbing());
    EXPECT_DOUBLE_EQ(view.displayedElapsed(*view.media()), 50);
    view.mouseDragged({600, 300});
    view.mouseUp({600, 300});
    EXPECT_FALSE(view.isScrubbing());

    view.mouseDown({100, 119});
    view.mouseDragged({-50, 119});
    view.mouseUp({-50, 119});
    // The very end is kept 0.05 s away so the player does not skip ahead.
    EXPECT_EQ(log.seeks, (std::vector<double>{199.95, 0}));
}

// Hiding the scrubber drops the drag, so the later release has nothing to commit. Otherwise
// closing the panel during a drag would make the player jump.
TEST_F(Controls, CollapsingCancelsADragWithoutSeeking) {
    openWith(spotifyItem());
    view.mouseDown({200, 119});
    view.expanded = false;
    tick();
    EXPECT_TRUE(view.scrubber().isHidden());
    EXPECT_FALSE(view.isScrubbing());
    view.mouseUp({200, 119});
    EXPECT_TRUE(log.seeks.empty());
}

// 149 of 298 gives 0.5. A fraction of 0 at the left edge is still a value; the optional is empty
// only when the pointer is off the track.
TEST_F(Controls, HoveringTheTrackTracksThePointerFraction) {
    openWith(spotifyItem());
    const auto before = view.redrawRequests();
    tick({65 + 149, 110});
    EXPECT_DOUBLE_EQ(*view.hoverFraction(), 0.5);
    EXPECT_GT(view.redrawRequests(), before);
    tick({65, 110});
    EXPECT_EQ(view.hoverFraction(), 0);
    tick(farAway);
    EXPECT_FALSE(view.hoverFraction());
}

// A length of 60 with 5 remaining gives 55 elapsed. The increment is held 0.05 before the end, at
// 59.95, the same limit that applies to a drag.
TEST_F(Controls, AccessibilityIncrementNearTheEndSeeksToTheEnd) {
    openWith(spotifyItem("spotify:track:1", false, 60, 5));
    EXPECT_EQ(view.scrubber().elapsed, 55);
    EXPECT_EQ(view.scrubber().duration, 60);
    EXPECT_TRUE(view.scrubber().accessibilityIncrement());
    EXPECT_EQ(log.seeks, std::vector<double>{59.95});
    // Without a seek handler the view's commit does nothing.
    view.onSeek = nullptr;
    view.scrubber().accessibilityDecrement();
    EXPECT_EQ(log.seeks.size(), 1u);
}

TEST_F(Controls, TransportClicksPressTheirGlyphUnlessMotionIsReduced) {
    openWith(spotifyItem());
    const Point play = centerOf(rowButton("Pause playback")->frame());
    EXPECT_EQ(view.hitTest(play), rowButton("Pause playback"));
    click(play);
    EXPECT_EQ(log.playback, std::vector<PlaybackCommand>{PlaybackCommand::toggle});
    // Sampled 0.065 s after the click, while the press animation still has the glyph below full
    // size.
    EXPECT_LT(view.transportPlayIcon().pressScaleAt(platform.clock.mediaTime() + 0.065), 1);

    // The tick comes before the click so that the view has processed a frame with the new setting.
    // The forward glyph has not been pressed before, so an earlier press cannot affect its scale.
    platform.appearance.setReduceMotion(true);
    tick();
    click(centerOf(rowButton("Next track")->frame()));
    EXPECT_EQ(log.playback.back(), PlaybackCommand::forward);
    EXPECT_EQ(view.transportForwardIcon().pressScaleAt(platform.clock.mediaTime() + 0.065), 1);
}

TEST_F(Controls, HitTestingPrefersLaterChildrenAndSkipsGlyphsAndHiddenControls) {
    openWith(spotifyItem());
    // Artwork spans x 20 to 84 and the title button starts at 97, so these two points each hit a
    // different control. A point outside them all gives null.
    EXPECT_EQ(view.hitTest({52, 60}), &view.artworkButton());
    EXPECT_EQ(view.hitTest({150, 60}), rowButton("Open Midnight City in the player"));
    // Over the notch the centre button (added before the artwork button) still answers where
    // nothing later covers it.
    EXPECT_EQ(view.hitTest({214, 10}), &view.centerButton());
    EXPECT_EQ(view.hitTest({420, 400}), nullptr);
    view.expanded = false;
    settle();
    EXPECT_EQ(view.hitTest({200, 119}), nullptr); // the hidden scrubber takes nothing

    // Read while collapsed with media: the hidden scrubber must be absent and the compact playback
    // button present.
    const auto elements = view.accessibilityChildren();
    for (const NotchControl* element : elements)
        EXPECT_NE(element->accessibilityRole(), AccessibilityRole::none);
    EXPECT_TRUE(std::find(elements.begin(), elements.end(), &view.scrubber()) == elements.end());
    EXPECT_TRUE(std::find(elements.begin(), elements.end(), &view.playbackButton()) !=
                elements.end());
}

// Pausing the timer replaces the row's buttons between press and release. The new Dismiss Tea lies
// at the same point but is not the button that was pressed, so the release must not dismiss
// anything; a full click on the new one does.
TEST_F(Controls, ARowRebuiltWhilePressedCancelsItsClick) {
    openWith(std::nullopt, {runningTimer("t1", "Tea", 120)});
    const Point dismiss = centerOf(rowButton("Dismiss Tea")->frame());
    view.mouseDown(dismiss);
    view.activities = {pausedTimer("t1", "Tea", 100)};
    tick();
    view.mouseUp(dismiss);
    EXPECT_TRUE(log.dismissals.empty());
    click(dismiss);
    EXPECT_EQ(log.dismissals, std::vector<std::string>{"t1"});
}

} // namespace
} // namespace notch_test

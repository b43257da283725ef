/*
 * Exercises the view's per-frame tick: how far the springs advance, where controls and glyphs end
 * up, and which frames ask for a redraw. Tests of the time step pass times straight to view.tick,
 * while the others mostly let the fixture's clock run. Redraw tests take redrawRequests once the
 * setup is done and compare it after more frames, so both a missing and a needless request fail.
 */
#include "NotchViewTestSupport.h"

namespace notch_test {
namespace {

using Tick = NotchViewTest;

TEST_F(Tick, ANewViewStartsCollapsedWithTheAssumedNotch) {
    EXPECT_EQ(view.geometry(), NotchGeometry(180, 32, true));
    EXPECT_EQ(view.motion(), NotchMotion());
    EXPECT_FALSE(view.media());
    EXPECT_FALSE(view.expanded);
    EXPECT_FALSE(view.presented);
    EXPECT_EQ(view.page, 0);
    EXPECT_TRUE(view.scrubber().isHidden());
    EXPECT_EQ(view.playbackButton().accessibilityLabel(), "Play or pause");
    EXPECT_EQ(view.artworkButton().accessibilityLabel(), "Expand notch");
    EXPECT_EQ(view.centerButton().accessibilityLabel(), "Expand notch");
    EXPECT_EQ(view.hoverIcon().pointSize(), 10.5);
    EXPECT_EQ(view.transportPlayIcon().pointSize(), 30);
    EXPECT_EQ(view.transportBackIcon().pointSize(), 21);
    EXPECT_EQ(view.unlockIcon().pointSize(), 13);
    // Children in order, the scrubber last.
    const auto children = view.children();
    // This has to be an ASSERT, because front() and back() on an empty list would be undefined.
    ASSERT_EQ(children.size(), 9u);
    EXPECT_EQ(children.front(), &view.hoverIcon());
    EXPECT_EQ(children.back(), &view.scrubber());
}

TEST_F(Tick, TheFirstTickAndTheOneAfterAResetAdvanceByOneSixtieth) {
    view.presented = true;
    // A second motion is fed the same inputs as the view's own. Since both do the same arithmetic
    // in the same order, they can be compared for exact equality.
    NotchMotion expected;
    expected.update(false, view.contentHeight(), 32, false, false, 1.0 / 60, false, true);
    // The first time is 50, yet the step is 1/60: without a previous tick there is no gap to
    // measure.
    view.tick(50, farAway, true);
    EXPECT_EQ(view.motion(), expected);
    EXPECT_EQ(view.frameTime(), 50);

    // After a reset the real gap (here 10 s) is ignored.
    view.resetFrameClock();
    expected.update(false, view.contentHeight(), 32, false, false, 1.0 / 60, false, true);
    view.tick(60, farAway, true);
    EXPECT_EQ(view.motion(), expected);

    // Otherwise the step is the time since the previous tick.
    expected.update(false, view.contentHeight(), 32, false, false, 0.0625, false, true);
    // 0.0625 is a power of two, so 60.0625 − 60 gives exactly the step used above and the exact
    // comparison holds.
    view.tick(60.0625, farAway, true);
    EXPECT_EQ(view.motion(), expected);
}

TEST_F(Tick, ATickEarlierThanThePreviousAdvancesNothingButStillUpdatesTheControls) {
    view.presented = true;
    view.tick(10, farAway, true);
    const NotchMotion before = view.motion();
    view.activities = {external("a", "Upload")};
    // The time goes back by one second. The springs must ignore that, while frameTime follows to 9
    // and the controls are still refreshed.
    view.tick(9, farAway, true);
    EXPECT_EQ(view.motion(), before);
    EXPECT_EQ(view.frameTime(), 9);
    // The compact controls followed the new activity list.
    EXPECT_FALSE(view.playbackButton().isHidden());
    EXPECT_EQ(view.playbackButton().accessibilityLabel(), "Show activities");
}

TEST_F(Tick, ANewerReportOfTheSameItemKeepsSeekAndScrubWhileADifferentItemDropsThem) {
    view.setMedia(spotifyItem("spotify:track:1"));
    view.setPendingSeekSeconds(42);
    // Setting the fraction stands in for a drag in progress; isScrubbing reports true from it.
    view.scrubber().dragFraction = 0.3;

    // Same identity and player, new position: nothing is dropped.
    view.setMedia(spotifyItem("spotify:track:1", true, 200, 100));
    EXPECT_EQ(view.pendingSeekSeconds(), 42);
    EXPECT_TRUE(view.isScrubbing());

    // Same identity from another player is another piece of media.
    MediaItem other = spotifyItem("spotify:track:1");
    // The identity stays equal and the bundle alone changes, which shows that both take part in
    // deciding whether it is the same item.
    other.bundle = "com.apple.podcasts";
    view.setMedia(other);
    EXPECT_FALSE(view.pendingSeekSeconds());
    EXPECT_FALSE(view.isScrubbing());

    view.setPendingSeekSeconds(10);
    // Having no media also counts as a change, so the seek set just above is dropped.
    view.setMedia(std::nullopt);
    EXPECT_FALSE(view.pendingSeekSeconds());
}

TEST_F(Tick, DisplayedElapsedExtrapolatesClampsAndPrefersScrubAndPendingSeek) {
    struct Case {
        const char* name;
        bool playing;
        double duration, remaining, rate, secondsLater;
        double shown;
    };
    // The shown time is duration − remaining, plus the seconds passed times the rate while
    // playing, held between 0 and the duration. Double speed gives 50 + 10 × 2 = 70; past the end,
    // 195 + 10 = 205 is cut to 200; remaining above duration gives −50, raised to 0.
    const Case cases[] = {
        {"playing", true, 200, 150, 1, 10, 60},
        {"rate zero", true, 200, 150, 0, 10, 50},
        {"paused", false, 200, 150, 1, 10, 50},
        {"double speed", true, 200, 150, 2, 10, 70},
        {"past the end", true, 200, 5, 1, 10, 200},
        {"remaining above duration", false, 200, 250, 1, 0, 0},
        {"no duration", true, 0, 0, 1, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MediaItem item = spotifyItem("spotify:track:x", c.playing, c.duration, c.remaining);
        item.playbackRate = c.rate;
        // The item is set before the clock moves, because the extrapolation counts from the moment
        // of the report.
        view.setMedia(item);
        platform.clock.advance(c.secondsLater);
        EXPECT_DOUBLE_EQ(view.displayedElapsed(*view.media()), c.shown);
        // The cases share one identity, so the media is cleared to keep the next case from being
        // taken as an update of this one.
        view.setMedia(std::nullopt);
    }

    view.setMedia(spotifyItem());
    view.setPendingSeekSeconds(42);
    // A pending seek is shown as it stands: 30 s of playing do not move it from 42.
    platform.clock.advance(30);
    EXPECT_EQ(view.displayedElapsed(*view.media()), 42);
    // The drag wins over the pending seek of 42: 0.25 × 200 = 50.
    view.scrubber().dragFraction = 0.25;
    EXPECT_EQ(view.displayedElapsed(*view.media()), 50);
}

TEST_F(Tick, UnlockLastsOnePointSixSeconds) {
    view.showUnlock(1);
    EXPECT_TRUE(view.isShowingUnlock());
    // Shown from 1, the unlock runs to 1 + 1.6 = 2.6. At 2.59 it is still up, and at 2.6 itself it
    // is already over.
    view.expireUnlock(2.59);
    EXPECT_TRUE(view.isShowingUnlock());
    view.expireUnlock(2.6);
    EXPECT_FALSE(view.isShowingUnlock());

    view.showUnlock(200);
    // Counted after showUnlock, which requests a redraw of its own, so the difference belongs to
    // the clearing.
    const auto requests = view.redrawRequests();
    view.clearUnlock();
    EXPECT_FALSE(view.isShowingUnlock());
    EXPECT_EQ(view.unlockIcon().opacity(), 0);
    EXPECT_EQ(view.redrawRequests(), requests + 1);
    // Clearing when nothing runs asks for nothing.
    view.clearUnlock();
    EXPECT_EQ(view.redrawRequests(), requests + 1);
}

TEST_F(Tick, ThePadlockOpensAfterAQuarterSecondWithATransition) {
    view.presented = true;
    // The panel has to reach its full compact width first, because the padlock stays hidden while
    // there is no room for it.
    settle();
    const double start = platform.clock.mediaTime();
    view.showUnlock(start);
    tick();
    EXPECT_EQ(view.unlockIcon().symbolName(), "lock.fill");
    // Beside the notch on the right, where the bars would be, and inside the panel.
    EXPECT_EQ(view.unlockIcon().frame(), (Rect{323, 5, 22, 22}));
    EXPECT_EQ(view.unlockIcon().opacity(), 1);
    // With frames 1/120 s apart the loop ends on the 33rd, 0.275 s after the start. Three more
    // frames reach 0.3 s, so the symbol must change between those two points.
    while (platform.clock.mediaTime() - start < 0.27)
        tick();
    EXPECT_EQ(view.unlockIcon().symbolName(), "lock.fill");
    runFrames(3);
    EXPECT_EQ(view.unlockIcon().symbolName(), "lock.open.fill");
    EXPECT_EQ(view.unlockIcon().outgoingSymbol(), "lock.fill");
    EXPECT_TRUE(view.unlockIcon().isAnimating(platform.clock.mediaTime()));
}

TEST_F(Tick, UnderReduceMotionThePadlockIsOpenFromTheFirstFrame) {
    platform.appearance.setReduceMotion(true);
    view.presented = true;
    view.showUnlock(platform.clock.mediaTime());
    tick();
    EXPECT_EQ(view.unlockIcon().symbolName(), "lock.open.fill");
    EXPECT_FALSE(view.unlockIcon().outgoingSymbol());
    EXPECT_FALSE(view.unlockIcon().isAnimating(platform.clock.mediaTime()));
}

TEST_F(Tick, ThePadlockStaysHiddenWhileThePanelIsTooNarrowForIt) {
    view.showUnlock(platform.clock.mediaTime());
    tick(); // not presented: the panel is just the notch
    EXPECT_EQ(view.unlockIcon().opacity(), 0);
}

TEST_F(Tick, HoveringThePlayPauseAreaRaisesTheGlyphButNotForBrowserAudio) {
    view.presented = true;
    // The point comes from the geometry rather than from fixed numbers, so it stays over the bars
    // if the layout changes.
    const Point overBars = centerOf(view.geometry().waveHitArea());

    view.setMedia(browserAudioItem());
    settle(overBars);
    // A quarter of a second of hovering gives the hover spring time to start, so the zero below is
    // not just a late reaction.
    runFrames(30, overBars);
    EXPECT_EQ(view.motion().hover.position, 0);
    EXPECT_EQ(view.hoverIcon().opacity(), 0);

    view.setMedia(spotifyItem());
    tick(overBars);
    EXPECT_GT(view.motion().hover.position, 0);
    EXPECT_TRUE(view.hoverIcon().isAnimating(platform.clock.mediaTime())); // the first tick pulses
    // One second lets the hover spring arrive fully, as the exact opacity of 1 requires.
    runFrames(120, overBars);
    EXPECT_EQ(view.hoverIcon().opacity(), 1);
    EXPECT_EQ(view.hoverIcon().symbolName(), "pause.fill");
    // The centre is (334, 16), the same as that of the smaller padlock at 323, 5 with a side of
    // 22.
    EXPECT_EQ(view.hoverIcon().frame(), (Rect{322, 4, 24, 24}));
}

TEST_F(Tick, HoveringUnderReduceMotionShowsTheGlyphWithoutAPulse) {
    platform.appearance.setReduceMotion(true);
    view.presented = true;
    view.setMedia(spotifyItem());
    const Point overBars = centerOf(view.geometry().waveHitArea());
    // This tick keeps the pointer away, so that the next one is the moment of entry, when a pulse
    // would otherwise start.
    tick();
    tick(overBars);
    EXPECT_EQ(view.hoverIcon().opacity(), 1);
    EXPECT_FALSE(view.hoverIcon().isAnimating(platform.clock.mediaTime()));
}

TEST_F(Tick, AnInvisibleTickNeverRedrawsButTheControlsFollowTheSprings) {
    view.setMedia(spotifyItem());
    view.presented = true;
    // Taken after setMedia, which requests a redraw itself; from here on the frames alone could
    // raise the count.
    const auto requests = view.redrawRequests();
    tick(farAway, false);
    const Rect early = view.artworkButton().frame();
    // Two seconds of hidden frames bring the springs to rest, so the final frame can be compared
    // exactly.
    runFrames(240, farAway, false);
    EXPECT_EQ(view.redrawRequests(), requests);
    // The artwork slides out from under the notch as the panel appears.
    EXPECT_LT(view.artworkButton().frame().x, early.x);
    EXPECT_EQ(view.artworkButton().frame(), (Rect{84, 6, 20, 20}));
}

TEST_F(Tick, PlayingBarsRedrawEveryFrameUntilTheMeterHasSettledAtZero) {
    view.setMedia(spotifyItem());
    view.presented = true;
    // With the panel's springs at rest, the moving bars are the one remaining reason to redraw.
    settle();
    for (int i = 0; i < 5; ++i) {
        const auto before = view.redrawRequests();
        tick();
        // Exactly one request for each frame, neither skipped nor doubled.
        EXPECT_EQ(view.redrawRequests(), before + 1);
    }

    view.setMedia(spotifyItem("spotify:track:1", false));
    tick();
    EXPECT_GT(view.motion().meter.position, 0); // still fading out: still redrawing
    // One second is enough for the meter to fade and snap to exactly zero, after which the bars no
    // longer ask for frames.
    runFrames(120);
    EXPECT_EQ(view.motion().meter.position, 0);
    const auto before = view.redrawRequests();
    runFrames(120);
    EXPECT_EQ(view.redrawRequests(), before);
}

TEST_F(Tick, UnderReduceMotionPlayingBarsStandStillAndRequestNothing) {
    platform.appearance.setReduceMotion(true);
    view.setMedia(spotifyItem());
    view.presented = true;
    // These frames let the springs jump to their targets and the resulting redraws happen before
    // the count is taken.
    runFrames(2);
    const auto before = view.redrawRequests();
    runFrames(30);
    EXPECT_EQ(view.redrawRequests(), before);
    // Turning reduce motion off is itself a visible change.
    platform.appearance.setReduceMotion(false);
    tick();
    EXPECT_EQ(view.redrawRequests(), before + 1);
}

TEST_F(Tick, ARestingPanelRequestsNoRedraw) {
    struct Case {
        const char* name;
        bool expanded;
        bool withMedia;
        int activities;
    };
    const Case cases[] = {
        {"hidden", false, false, 0},        {"compact paused media", false, true, 0},
        {"compact timer", false, false, 1}, {"expanded paused media and activities", true, true, 2},
        {"expanded empty", true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the springs back to their starting state, so that no case begins from the panel of
        // the one before.
        view.resetPresentation();
        view.setMedia(c.withMedia ? std::optional(spotifyItem("spotify:track:9", false))
                                  : std::nullopt);
        view.activities.clear();
        // The timers are paused because the time left on a running one would keep changing and
        // call for redraws.
        for (int i = 0; i < c.activities; ++i)
            view.activities.push_back(pausedTimer("t" + std::to_string(i), "Tea", 60));
        view.presented = std::string(c.name) != "hidden";
        view.expanded = c.expanded;
        // Two seconds for the springs to settle. The redraws made on the way are expected and stay
        // out of the count.
        runFrames(240);
        const auto before = view.redrawRequests();
        runFrames(240);
        EXPECT_EQ(view.redrawRequests(), before);
    }
}

TEST_F(Tick, OperationsThatChangeWhatIsShownRequestARedraw) {
    int hostCalls = 0;
    view.onNeedsDisplay = [&hostCalls](const Rect&) { ++hostCalls; };
    view.setMedia(spotifyItem());
    EXPECT_TRUE(view.needsDisplay());
    view.setPendingSeekSeconds(3);
    view.invalidateLayout();
    view.showUnlock(1);
    // Each of the four operations, from setMedia to showUnlock, reaches the host once. The view's
    // own counter must agree, having started at zero with the new view.
    EXPECT_EQ(hostCalls, 4);
    EXPECT_EQ(view.redrawRequests(), 4u);
}

TEST_F(Tick, ResetPresentationCollapsesAtOnce) {
    view.presented = true;
    view.expanded = true;
    view.setMedia(spotifyItem());
    settle();
    // Without an opened panel the checks below would hold even if the reset did nothing, so the
    // test stops here in that case.
    ASSERT_TRUE(view.isAboveCompactHeight());
    view.resetPresentation();
    EXPECT_FALSE(view.expanded);
    EXPECT_FALSE(view.presented);
    EXPECT_EQ(view.motion(), NotchMotion());
    EXPECT_TRUE(view.layoutKey().empty());
}

TEST_F(Tick, SettingTheGeometryLaysTheControlsOutAgain) {
    view.presented = true;
    settle();
    // The button reaches 7 points left of the edge at 84 and ends at 318.5, which makes it 241.5
    // wide and as high as the notch.
    EXPECT_EQ(view.centerButton().frame(), (Rect{77, 0, 318.5 - 84 + 7, 32}));
    view.setGeometry(NotchGeometry(200, 24, true));
    tick();
    // A single tick is enough for the new layout. Both edges move out by 14, from 84 to 70 and
    // from 318.5 to 332.5, and the height follows the notch to 24.
    EXPECT_EQ(view.centerButton().frame(), (Rect{63, 0, 332.5 - 70 + 7, 24}));
}

} // namespace
} // namespace notch_test

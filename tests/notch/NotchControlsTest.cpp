/*
 * Exercises the controls of the notch without a window or an event loop: tests call the pointer
 * and accessibility methods directly, then look at the view's state and at what its callbacks
 * received. The scrub view turns pointer positions into fractions and commits one on release, the
 * button runs its action on a release inside, and the symbol view animates swaps, presses and
 * pulses. Its animation queries take a time as argument, so a test can ask about a later moment
 * without advancing the fake clock.
 */
#include "notch/AnimatedSymbolView.h"
#include "notch/MediaScrubView.h"
#include "notch/NotchButton.h"
#include "platform/fake/FakePlatform.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace {

// Collects what a scrubber reports. The callbacks keep a pointer to this object, so it must stay
// in place for as long as the scrubber may call them.
struct ScrubRecorder {
    std::vector<double> commits;
    int changes = 0;

    void attach(MediaScrubView& scrubber) {
        scrubber.onCommit = [this](double fraction) { commits.push_back(fraction); };
        scrubber.onChange = [this] { ++changes; };
    }
};

TEST(MediaScrubView, IsASliderNamedPlaybackPosition) {
    MediaScrubView scrubber({65, 100, 298, 23});
    EXPECT_EQ(scrubber.accessibilityRole(), AccessibilityRole::slider);
    EXPECT_EQ(scrubber.accessibilityLabel(), "Playback position");
    EXPECT_EQ(scrubber.cursor(), PointerCursor::pointingHand);
    EXPECT_TRUE(scrubber.acceptsFirstMouse());
    // An empty fraction means that no drag is in progress.
    EXPECT_FALSE(scrubber.dragFraction);
}

TEST(MediaScrubView, DragFollowsThePointerAndReleaseCommitsTheClampedFraction) {
    struct Case {
        double releaseX;
        double fraction;
    };
    // Pointer positions are relative to the view, so its x of 65 plays no part: 149 of a width of
    // 298 is 0.5. Positions beyond either end are clamped, -20 to 0 and 400 to 1.
    const Case cases[] = {{-20, 0}, {0, 0}, {149, 0.5}, {298, 1}, {400, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.releaseX);
        MediaScrubView scrubber({65, 100, 298, 23});
        ScrubRecorder recorder;
        recorder.attach(scrubber);
        // 74.5 / 298 = 0.25: pressing already moves the position, before the pointer has been
        // dragged at all.
        scrubber.mouseDown({74.5, 10});
        EXPECT_DOUBLE_EQ(*scrubber.dragFraction, 0.25);
        scrubber.mouseDragged({c.releaseX, 40});
        EXPECT_DOUBLE_EQ(*scrubber.dragFraction, c.fraction);
        scrubber.mouseUp({c.releaseX, 40});
        EXPECT_FALSE(scrubber.dragFraction);
        // Exactly one commit, although the fraction changed on the press and on the drag as well.
        // ASSERT guards the index on the next line.
        ASSERT_EQ(recorder.commits.size(), 1u);
        EXPECT_DOUBLE_EQ(recorder.commits[0], c.fraction);
        // Down, drag and the release each tell the panel to redraw.
        EXPECT_EQ(recorder.changes, 3);
    }
}

// Moves and releases count only after a mouseDown on this view; without one they neither commit
// nor ask for a redraw.
TEST(MediaScrubView, WithoutADragMovesAndReleasesDoNothing) {
    MediaScrubView scrubber({0, 0, 100, 20});
    ScrubRecorder recorder;
    recorder.attach(scrubber);
    scrubber.mouseDragged({50, 5});
    scrubber.mouseUp({50, 5});
    EXPECT_FALSE(scrubber.dragFraction);
    EXPECT_TRUE(recorder.commits.empty());
    EXPECT_EQ(recorder.changes, 0);
}

// The width used for dividing is at least 1, which avoids a division by something close to zero.
// So 0.3 on a width of 0.5 stays 0.3 rather than becoming 0.6, and 7 is clamped to 1.
TEST(MediaScrubView, AControlNarrowerThanAPointUsesThePointerXItself) {
    MediaScrubView scrubber({0, 0, 0.5, 20});
    ScrubRecorder recorder;
    recorder.attach(scrubber);
    scrubber.mouseDown({0.3, 5});
    EXPECT_DOUBLE_EQ(*scrubber.dragFraction, 0.3);
    scrubber.mouseUp({7, 5});
    EXPECT_EQ(recorder.commits, std::vector<double>{1});
}

// A step commits a fraction of the duration, clamped to the item: 55 + 10 passes 60 and gives 1, 5
// - 10 falls below zero and gives 0, and 30 + 10 gives 40 / 60. The test sets elapsed anew before
// each further step.
TEST(MediaScrubView, AccessibilityStepsSeekTenSecondsWithinTheItem) {
    MediaScrubView scrubber({0, 0, 298, 23});
    ScrubRecorder recorder;
    recorder.attach(scrubber);
    scrubber.duration = 60;
    scrubber.elapsed = 55;
    EXPECT_EQ(scrubber.accessibilityValue(), 55);
    EXPECT_EQ(scrubber.accessibilityMinValue(), 0);
    EXPECT_EQ(scrubber.accessibilityMaxValue(), 60);
    EXPECT_EQ(scrubber.accessibilityValueDescription(), "0:55");
    EXPECT_TRUE(scrubber.accessibilityIncrement());
    scrubber.elapsed = 5;
    EXPECT_TRUE(scrubber.accessibilityDecrement());
    scrubber.elapsed = 30;
    EXPECT_TRUE(scrubber.accessibilityIncrement());
    ASSERT_EQ(recorder.commits.size(), 3u);
    EXPECT_DOUBLE_EQ(recorder.commits[0], 1);
    EXPECT_DOUBLE_EQ(recorder.commits[1], 0);
    EXPECT_DOUBLE_EQ(recorder.commits[2], 40.0 / 60);
}

// The two causes are tried apart: first a valid duration without a handler, then a handler with a
// duration of 0, which could not be divided by. Returning false reports that no step was made.
TEST(MediaScrubView, AccessibilityStepsFailWithoutDurationOrHandler) {
    MediaScrubView scrubber({0, 0, 298, 23});
    scrubber.elapsed = 5;
    scrubber.duration = 60;
    EXPECT_FALSE(scrubber.accessibilityIncrement()); // no handler
    ScrubRecorder recorder;
    recorder.attach(scrubber);
    scrubber.duration = 0;
    EXPECT_FALSE(scrubber.accessibilityIncrement());
    EXPECT_FALSE(scrubber.accessibilityDecrement());
    EXPECT_TRUE(recorder.commits.empty());
}

// Mouse positions are relative to the button, which is 50 by 30: (45, 25) is still inside, while x
// = 60 lies past the right edge. The press state is cleared even when the release does not count
// as a click.
TEST(NotchButton, ClickRunsTheActionOnlyWhenReleasedInside) {
    int clicks = 0;
    NotchButton button("Expand notch", [&clicks] { ++clicks; });
    button.setFrame({10, 0, 50, 30});
    EXPECT_EQ(button.accessibilityRole(), AccessibilityRole::button);
    EXPECT_EQ(button.accessibilityLabel(), "Expand notch");

    button.mouseDown({5, 5});
    EXPECT_TRUE(button.isPressed());
    button.mouseUp({45, 25});
    EXPECT_EQ(clicks, 1);

    button.mouseDown({5, 5});
    button.mouseUp({60, 5}); // dragged off before releasing
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(button.isPressed());

    // An accessibility press runs the action directly, with no mouse event before it.
    button.accessibilityPress();
    EXPECT_EQ(clicks, 2);
}

TEST(NotchButton, HiddenButtonsTakeNoClicks) {
    NotchButton button("Play or pause", nullptr);
    button.setFrame({0, 0, 31, 32});
    EXPECT_TRUE(button.hitTest({10, 10}));
    // The right edge is exclusive: with a width of 31, the last position that hits lies just below
    // 31.
    EXPECT_FALSE(button.hitTest({31, 10}));
    // Hiding takes the button out of both hit testing and accessibility, so neither route can
    // reach it.
    button.setHidden(true);
    EXPECT_FALSE(button.hitTest({10, 10}));
    EXPECT_FALSE(button.isAccessibilityElement());
    button.run(); // no action: nothing happens
}

// Setters return whether the value really changed, so a caller can tell when nothing needs
// redrawing. The first opacity call returns false because a new button is already at 1.
TEST(NotchControl, SettersReportOnlyRealChanges) {
    NotchButton button("Open player", nullptr);
    EXPECT_TRUE(button.setFrame({1, 2, 3, 4}));
    EXPECT_FALSE(button.setFrame({1, 2, 3, 4}));
    EXPECT_FALSE(button.setOpacity(1));
    EXPECT_TRUE(button.setOpacity(0.5));
    EXPECT_FALSE(button.setAccessibilityLabel("Open player"));
    // The parts are compared as one joined text, so "Open " + "pl" + "ayer" equals the current
    // label and counts as no change.
    EXPECT_FALSE(button.setAccessibilityLabel("Open ", "pl", "ayer"));
    EXPECT_TRUE(button.setAccessibilityLabel("Open ", "Song", " in the player"));
    EXPECT_EQ(button.accessibilityLabel(), "Open Song in the player");
    EXPECT_FALSE(button.setAccessibilityLabel("Open ", "Song", " in the player"));
}

// The view takes its start times from the fake clock, so the platform is declared first and
// outlives it. The clock stands still unless a test advances it, which makes now() the same before
// and after a call.
class AnimatedSymbolViewTest : public ::testing::Test {
protected:
    double now() { return platform.clock.mediaTime(); }

    platform::fake::FakePlatform platform;
    AnimatedSymbolView view{30, platform::Color::white()};
};

TEST_F(AnimatedSymbolViewTest, StartsHiddenAndLetsClicksThrough) {
    EXPECT_EQ(view.opacity(), 0);
    EXPECT_FALSE(view.symbolName());
    view.setFrame({0, 0, 48, 48});
    // The point is inside the frame, so it is the view itself that declines the click.
    EXPECT_FALSE(view.hitTest({24, 24}));
    EXPECT_FALSE(view.isAccessibilityElement());
}

// A name that is not known is ignored even when animation is requested; the previous glyph stays
// in place.
TEST_F(AnimatedSymbolViewTest, UnknownSymbolsLeaveTheGlyphUnchanged) {
    view.display("pause.fill", false);
    view.display("no.such.symbol", true);
    EXPECT_EQ(view.symbolName(), "pause.fill");
}

// A swap animates only if all of these hold: animation is requested, a glyph is already shown, the
// view is not transparent, and the new symbol differs. Each step below lacks one of them, except
// the swap that leaves "pause.fill" as the outgoing symbol.
TEST_F(AnimatedSymbolViewTest, SwapsAnimateOnlyWhenAGlyphIsShownAndVisible) {
    view.setFrame({0, 0, 48, 48});
    view.display("pause.fill", true); // nothing shown yet: instant
    EXPECT_FALSE(view.outgoingSymbol());
    view.display("play.fill", true); // shown but transparent: instant
    EXPECT_FALSE(view.isAnimating(now()));

    view.setOpacity(1);
    view.display("pause.fill", false);
    EXPECT_FALSE(view.isAnimating(now()));
    view.display("play.fill", true);
    EXPECT_EQ(view.outgoingSymbol(), "pause.fill");
    EXPECT_TRUE(view.isAnimating(now()));
    // Speed 2.6: the swap is over well within a quarter second.
    EXPECT_FALSE(view.isAnimating(now() + 0.25));

    // Asking for the symbol already shown starts nothing.
    platform.clock.advance(1);
    view.display("play.fill", true);
    EXPECT_FALSE(view.isAnimating(now()));
}

// The glyph frame is relative to the view, so the view's origin of (10, 20) does not show in it.
// The nudge grows with the symbol size: 30 gives -1 to the left, and 10.5 gives -10.5 / 30 =
// -0.35.
TEST_F(AnimatedSymbolViewTest, PlaySymbolIsNudgedLeftAndUp) {
    view.setFrame({10, 20, 48, 48});
    view.display("play.fill", false);
    EXPECT_EQ(view.glyphFrame(), (Rect{-1, -0.75, 48, 48}));
    view.display("pause.fill", false);
    EXPECT_EQ(view.glyphFrame(), (Rect{0, 0, 48, 48}));
    AnimatedSymbolView small(10.5, platform::Color::white());
    small.setFrame({0, 0, 24, 24});
    small.display("play.fill", false);
    EXPECT_DOUBLE_EQ(small.glyphFrame().x, -0.35);
    // A new frame re-lays the glyph.
    small.setFrame({0, 0, 30, 30});
    EXPECT_EQ(small.glyphFrame().width, 30);
}

// A press has two phases: the scale falls from 1 to 0.86 during pressDuration, then a spring
// brings it back during releaseDuration().
TEST_F(AnimatedSymbolViewTest, SpringPressShrinksThenSpringsBack) {
    const double start = now();
    view.springPress();
    EXPECT_EQ(view.pressScaleAt(start), 1);
    EXPECT_DOUBLE_EQ(view.pressScaleAt(start + AnimatedSymbolView::pressDuration), 0.86);
    EXPECT_LT(view.pressScaleAt(start + 0.03), 1);
    EXPECT_GT(view.pressScaleAt(start + 0.03), 0.86);
    // The under-damped spring overshoots identity on its way back.
    double largest = 0;
    // Samples every 5 ms, starting shortly after the press phase, because the time of the peak is
    // not known in advance.
    for (double t = 0.07; t < 0.5; t += 0.005)
        largest = std::max(largest, view.pressScaleAt(start + t));
    EXPECT_GT(largest, 1.0);
    const double end =
        start + AnimatedSymbolView::pressDuration + AnimatedSymbolView::releaseDuration();
    EXPECT_TRUE(view.isAnimating(end - 0.01));
    // The end is exclusive: at that very moment the animation is over and the scale is exactly 1,
    // so no small remainder of the spring stays behind.
    EXPECT_FALSE(view.isAnimating(end));
    EXPECT_EQ(view.pressScaleAt(end), 1);
    EXPECT_NEAR(AnimatedSymbolView::releaseDuration(), 0.45, 0.05);
}

TEST_F(AnimatedSymbolViewTest, ASecondPressReplacesTheFirstFromTheShownScale) {
    const double start = now();
    view.springPress();
    // Long enough for the first press to reach its lowest scale, 0.86.
    platform.clock.advance(0.065);
    view.springPress();
    // The new press starts where the first had got to, not from identity.
    EXPECT_DOUBLE_EQ(view.pressScaleAt(now()), 0.86);
    // The second press runs from 0.86 to 0.86, so the scale stays level through its first phase
    // instead of jumping up to 1 and shrinking again.
    EXPECT_DOUBLE_EQ(view.pressScaleAt(now() + 0.065), 0.86);
    // This is 0.33 s after the first press and 0.2 s into the second one's release, with the
    // spring still moving.
    EXPECT_TRUE(view.isAnimating(start + 0.065 + 0.065 + 0.2));
}

TEST_F(AnimatedSymbolViewTest, PulseDimsTheGlyphOnce) {
    view.pulse();
    // Read after the pulse began, yet equal to its start, since the fake clock has not moved.
    const double start = now();
    EXPECT_EQ(view.pulseOpacityAt(start), 1);
    // The real length is the base duration divided by the speed; half of that is the middle, where
    // the glyph is dimmed below 0.5. By half a second it is back at 1 and the animation has ended.
    const double middle =
        start + AnimatedSymbolView::pulseBaseDuration / AnimatedSymbolView::pulseSpeed / 2;
    EXPECT_LT(view.pulseOpacityAt(middle), 0.5);
    EXPECT_TRUE(view.isAnimating(middle));
    EXPECT_EQ(view.pulseOpacityAt(start + 0.5), 1);
    EXPECT_FALSE(view.isAnimating(start + 0.5));
}

} // namespace

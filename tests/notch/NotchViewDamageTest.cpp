// What a frame repaints and when the view may rest: moving bars repaint the bars, clock texts
// their own rows, and a settled panel asks for nothing.
#include "NotchViewTestSupport.h"
#include "RecordingCanvas.h"

namespace notch_test {
namespace {

// Each test starts from a settled, already drawn panel, so the damage it reads comes from its own
// change.
class Damage : public NotchViewTest {
protected:
    // The panel shown, compact or open, with every spring settled and the last frame drawn.
    void showSettled(bool expanded) {
        view.presented = true;
        view.expanded = expanded;
        settle();
        runFrames(120);
        drawn();
    }

    // What the host does after painting: the damage is spent.
    void drawn() {
        RecordingCanvas canvas;
        view.draw(canvas);
    }

    // Shared edges count as inside, so a rect lies within itself.
    static bool within(const Rect& inner, const Rect& outer) {
        return inner.minX() >= outer.minX() && inner.minY() >= outer.minY() &&
               inner.maxX() <= outer.maxX() && inner.maxY() <= outer.maxY();
    }
};

TEST_F(Damage, MovingBarsRepaintOnlyTheBars) {
    for (const bool expanded : {false, true}) {
        SCOPED_TRACE(expanded ? "open" : "compact");
        view.setMedia(spotifyItem());
        showSettled(expanded);
        // Read once, because the springs are settled and the bars' square stays put while the bars
        // inside it move.
        const Rect wave = view.layout().waveFrame();
        for (int frame = 0; frame < 30; ++frame) {
            tick();
            ASSERT_TRUE(view.needsDisplay()) << "the bars move on every frame";
            EXPECT_TRUE(view.isAnimating());
            const Rect damage = view.damage();
            EXPECT_TRUE(damage.contains(wave)) << frame;
            // The limit is 1800 square points. The compact media panel alone is 272 by 32, or
            // 8704, so a repaint of the whole panel fails in both states.
            EXPECT_LE(damage.width * damage.height, 2 * 30.0 * 30.0)
                << "a small square around the bars, not the panel";
            // Spends this frame's damage. Otherwise the next needsDisplay could be left over from
            // this frame and prove nothing.
            drawn();
        }
    }
}

TEST_F(Damage, OpeningRepaintsTheOldAndNewOutlineThenRests) {
    view.setMedia(spotifyItem("spotify:track:1", false));
    showSettled(false);
    // Taken before expanded changes, because the first tick already moves the outline.
    const Rect compact = view.visibleFrame();
    view.expanded = true;
    tick();
    EXPECT_TRUE(within(compact, view.damage()));
    EXPECT_TRUE(within(view.visibleFrame(), view.damage()));

    runFrames(600);
    EXPECT_FALSE(view.isAnimating()) << "paused media, springs settled: nothing moves";
    drawn();
    // One more frame after the draw shows that time alone brings no new damage.
    tick();
    EXPECT_FALSE(view.needsDisplay());
    EXPECT_FALSE(view.isAnimating());
}

TEST_F(Damage, AReportThatOnlyMovesThePositionRepaintsOnlyTheTimes) {
    // The last two arguments are duration and remaining seconds: 200 and 150 put the position at
    // 0:50, and the 140 below moves it to 1:00.
    view.setMedia(spotifyItem("spotify:track:1", false, 200, 150));
    showSettled(true);
    const auto requests = view.redrawRequests();

    view.setMedia(spotifyItem("spotify:track:1", false, 200, 150));
    EXPECT_EQ(view.redrawRequests(), requests) << "the same report again changes nothing";

    view.setMedia(spotifyItem("spotify:track:1", false, 200, 140));
    ASSERT_TRUE(view.needsDisplay());
    // This bounds the damage sideways, from 17 to 411, over the full height of the view. The next
    // check bounds the height.
    EXPECT_TRUE(within(view.damage(), {17, 0, 394, NotchView::frameHeight}));
    EXPECT_LE(view.damage().height, 40) << "the progress row only";
    drawn();

    // Same times as the report just drawn, so the title alone causes the damage.
    MediaItem renamed = spotifyItem("spotify:track:1", false, 200, 140);
    renamed.title = "Outro";
    view.setMedia(renamed);
    EXPECT_GT(view.damage().height, 100) << "a new title repaints the panel";
}

TEST_F(Damage, ClockTextsSayWhenTheyChangeNext) {
    struct Case {
        const char* name;
        std::function<void()> show;
        std::optional<double> expected;
    };
    // A timer's time is rounded up, so 62.25 seconds reads 1:03 and becomes 1:02 after 0.25. Media
    // with 150.25 of 200 seconds left is at 49.75, so elapsed and remaining time both reach a
    // whole second after 0.25.
    const std::vector<Case> cases = {
        {"nothing shown", [] {}, std::nullopt},
        {"a running timer beside the notch",
         [this] { view.activities = {runningTimer("t", "Tea", 62.25)}; }, 0.25},
        {"a paused timer", [this] { view.activities = {pausedTimer("t", "Tea", 62.25)}; },
         std::nullopt},
        {"media playing, closed", [this] { view.setMedia(spotifyItem("s", true, 200, 150.25)); },
         std::nullopt},
        {"media playing, open",
         [this] {
             view.setMedia(spotifyItem("s", true, 200, 150.25));
             view.expanded = true;
         },
         0.25},
        {"media paused, open",
         [this] {
             view.setMedia(spotifyItem("s", false, 200, 150.25));
             view.expanded = true;
         },
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one view, so what the previous one showed is cleared first.
        view.setMedia(std::nullopt);
        view.activities.clear();
        view.expanded = false;
        c.show();
        view.presented = true;
        settle();
        const auto until = view.secondsUntilClockTextsChange();
        ASSERT_EQ(until.has_value(), c.expected.has_value());
        if (until)
            EXPECT_NEAR(*until, *c.expected, 0.02);
    }
}

TEST_F(Damage, ARedrawOfTheClockTextsRepaintsOnlyTheirRows) {
    view.activities = {runningTimer("t", "Tea", 62.25)};
    showSettled(false);
    view.redrawClockTexts();
    ASSERT_TRUE(view.needsDisplay());
    const Rect compactDamage = view.damage();
    // The countdown's text box is 41 by 17 points, which leaves a small margin.
    EXPECT_LE(compactDamage.width, 44) << "the countdown beside the notch";
    EXPECT_LE(compactDamage.height, 20);
    drawn();

    // The timer is still in activities, so the open panel has two places with clock texts.
    view.setMedia(spotifyItem("spotify:track:1", false));
    showSettled(true);
    std::vector<Rect> areas;
    // Collects the separate requests, since damage() gives one rect and could not tell two small
    // areas from a large one. It is set after the panel has settled, so opening adds nothing to
    // the list.
    view.onNeedsDisplay = [&areas](const Rect& area) { areas.push_back(area); };
    view.redrawClockTexts();
    ASSERT_EQ(areas.size(), 2u) << "the times and the timer row, each on its own";
    for (const Rect& area : areas)
        EXPECT_LE(area.height, 50);
}

} // namespace
} // namespace notch_test

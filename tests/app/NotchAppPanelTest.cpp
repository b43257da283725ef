// Placement on the notch display, the frame loop's decisions, the toggles and the monitors.
#include "NotchAppTestSupport.h"

#include <gtest/gtest.h>

using namespace app_test;

// Each row gives the areas on either side of the notch and the top inset. The gap runs from the
// left area's right edge to the right area's left edge: 852 − 660 = 192, centred at 660 + 96 =
// 756. A gap under 45 is raised to 45 around the same centre, so areas ending at 740 and starting
// at 760 still give 750. A bar is at least 29 high.
TEST(PanelPlacement, WorkedValues) {
    struct Case {
        const char* name;
        std::optional<Rect> left, right;
        double inset;
        double gap, centerX, barHeight;
        bool hasNotch;
    };
    const std::vector<Case> cases = {
        {"notch 660…852, inset 32", Rect{0, 950, 660, 32}, Rect{852, 950, 660, 32}, 32, 192, 756,
         32, true},
        {"inset 24 is raised to 29", Rect{0, 958, 660, 24}, Rect{852, 958, 660, 24}, 24, 192, 756,
         29, true},
        {"areas closer than 45", Rect{0, 950, 740, 32}, Rect{760, 950, 752, 32}, 32, 45, 750, 32,
         true},
        {"no notch", std::nullopt, std::nullopt, 0, 45, 756, 29, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::Screen screen = notchScreen();
        screen.auxiliaryTopLeftArea = c.left;
        screen.auxiliaryTopRightArea = c.right;
        screen.safeAreaTopInset = c.inset;
        const auto p = PanelPlacement::place({screen}, screen);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->geometry.gap, c.gap);
        EXPECT_EQ(p->centerX, c.centerX);
        EXPECT_EQ(p->geometry.barHeight, c.barHeight);
        EXPECT_EQ(p->geometry.hasNotch, c.hasNotch);
        // The menu bar region exists exactly when there is a notch, so its presence can stand for
        // hasNotch in these cases.
        EXPECT_EQ(p->menuBarRegion.has_value(), c.hasNotch);
    }
}

// Two coordinate directions meet here. The hover region and the panel frame count y up from the
// bottom, so the panel starts at 982 − 448 = 534. The menu bar region counts y down from the top,
// so its 0 is the upper edge of the display.
TEST(PanelPlacement, RegionsAndFrameOnANotchDisplay) {
    const auto p = PanelPlacement::place({notchScreen()}, notchScreen());
    ASSERT_TRUE(p);
    // The hover strip spans y from top − 46 to top − 31.
    EXPECT_EQ(p->pausedHoverRegion, (Rect{660, 936, 192, 15}));
    // 428 wide plus 38 on each side, as tall as the left area plus one, at the top.
    EXPECT_EQ(p->menuBarRegion, (Rect{756 - 252, 0, 504, 33}));
    // Half of the width 492 is 246, which centres the panel on the notch at 756. Its upper edge
    // meets the top of the display.
    EXPECT_EQ(p->panelFrame, (Rect{756 - 246, 982 - 448, 492, 448}));
    EXPECT_EQ(p->displayBounds, (Rect{0, 0, 1512, 982}));
}

// On a display without a notch the pill hangs from the lower edge of the desktop's top panel, at
// 1048 of 1080. The hover region starts at 1048 − 29 − 14 = 1005 and is 75 high, so it covers the
// panel above the pill too. A second plain display to the right changes nothing: the centre stays
// at 960 on the main one.
TEST(PanelPlacement, ThePillSitsUnderTheTopPanelOfTheMainDisplay) {
    platform::Screen second = plainScreen();
    second.frame.x = 1920;
    second.visibleFrame.x = 1920;
    const auto p = PanelPlacement::place({plainScreen(), second}, plainScreen());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->top, 1048);
    // As wide as the compact pill (45 + 92), from 14 below its bar up to the screen's top.
    EXPECT_EQ(p->pausedHoverRegion, (Rect{960 - 68.5, 1048 - 29 - 14, 137, 1080 - 1005}));
    EXPECT_FALSE(p->menuBarRegion);

    // A notch display anywhere in the list wins over the main one.
    platform::Screen laptop = notchScreen();
    // The auxiliary areas are in global coordinates like the frame, so all three have to move
    // together. The notch centre then lies at 1920 + 756 = 2676.
    laptop.frame.x = 1920;
    laptop.auxiliaryTopLeftArea->x = 1920;
    laptop.auxiliaryTopRightArea->x += 1920;
    const auto q = PanelPlacement::place({plainScreen(), laptop}, plainScreen());
    EXPECT_EQ(q->centerX, 1920 + 756);
    // The laptop's top is at 982 and the primary display's at 1080, so counted downwards from the
    // primary top the region begins at 98.
    EXPECT_EQ(q->menuBarRegion->y, 1080 - 982) << "global coordinates count from the primary top";

    // No display gives no placement at all, which callers have to handle before they read the
    // result.
    EXPECT_FALSE(PanelPlacement::place({}, std::nullopt));
}

TEST(NotchAppPanel, NoDisplayKeepsThePreviousPlacement) {
    AppFixture f;
    f.launch();
    const Rect before = f.panel->frame();
    // An empty display list, as when the last monitor is unplugged, yields no placement. The panel
    // then keeps its old frame instead of jumping somewhere undefined.
    f.fake.screens.list.clear();
    f.fake.screens.changed();
    EXPECT_EQ(f.panel->frame(), before);

    f.fake.screens.list = {notchScreen()};
    f.fake.screens.changed();
    EXPECT_EQ(f.panel->frame().x, 756 - 246) << "a display change places the panel again";
    EXPECT_EQ(f.app->state().menuBarFit, MenuBarFit::hidden)
        << "hidden until the menu bar is measured";
}

// The frame counter is the real check: it stays at 1 through the five seconds, so the refreshes
// did not start the frames even for a moment. The paused flag alone could not show that.
TEST(NotchAppPanel, AnIdlePanelMakesNoFrames) {
    AppFixture f;
    f.launch();
    f.run(0.1);
    EXPECT_TRUE(f.link()->paused()) << "the first frame finds nothing to show and stops";
    f.advance(5.0); // five refreshes with nothing to show
    f.run(0.1);
    EXPECT_TRUE(f.link()->paused());
    EXPECT_FALSE(f.panel->visible());
    EXPECT_EQ(f.link()->frames, 1);
}

TEST(NotchAppPanel, AlertsShowCollapsedPanelsOpenAndExpireOnTheirOwn) {
    AppFixture f;
    f.launch();
    // A duration of 0 is refused, so the dialog leaves an alert and no timer. With no activity
    // behind it, the panel has to close again once the alert is gone.
    f.fake.dialogs.answer(0, {"Tea", "0"});
    ASSERT_TRUE(f.choose("Custom Timer…")); // refused: an alert and nothing else
    ASSERT_TRUE(f.app->notch().alert);
    f.run(0.5);
    EXPECT_TRUE(f.panel->visible());
    EXPECT_TRUE(f.app->notch().expanded) << "raised while collapsed: it opens to be seen";
    // The alert is still there to open the panel at 0.5 s and is gone by 4.7 s. The two seconds
    // after that leave time for the panel to close and the frames to stop.
    f.run(4.2);
    EXPECT_FALSE(f.app->notch().alert) << "an alert whose time passed goes on the next frame";
    f.run(2);
    EXPECT_FALSE(f.panel->visible());
    EXPECT_TRUE(f.link()->paused());
}

// Two rules explain the rows. The panel shows when it is not hidden, the menu bar leaves room, and
// there is an activity or an opening by hand. It is expanded when it was opened by hand and the
// fit is expanded. With compact room an activity falls back to the collapsed notch, while an
// opened panel without activity has nothing to fall back to and disappears.
TEST(NotchAppPanel, TheFrameLoopDecidesFromTheFits) {
    struct Case {
        const char* name;
        MenuBarFit fit;
        bool hidden;
        bool manuallyExpanded;
        bool withActivity;
        bool visible;
        bool expanded;
    };
    const std::vector<Case> cases = {
        {"activity, room to open", MenuBarFit::expanded, false, false, true, true, false},
        {"activity, opened", MenuBarFit::expanded, false, true, true, true, true},
        {"activity, compact room", MenuBarFit::compact, false, true, true, true, false},
        {"activity, no room", MenuBarFit::hidden, false, false, true, false, false},
        {"activity, hidden", MenuBarFit::expanded, true, false, true, false, false},
        {"nothing, opened by hand", MenuBarFit::expanded, false, true, false, true, true},
        {"nothing, opened, compact room", MenuBarFit::compact, false, true, false, false, false},
        {"nothing", MenuBarFit::expanded, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each row keeps activities, fits and toggles from leaking into the next
        // one.
        AppFixture f({"noctavel"}, {notchScreen()});
        f.launch();
        if (c.withActivity) {
            f.app->openURLs({"mirelight://update?id=build&title=Build&progress=0.5"});
            // An alert opens the panel by itself, so it has to end before the expanded state can
            // be put down to the row's own settings.
            f.letAlertEnd();
        }
        if (c.manuallyExpanded) { // opened by hand while there was room
            // onExpand is refused without room, so the panel is opened under an expanded fit first
            // and the row's own fit is applied afterwards. In the other order the compact row
            // would never have been opened by hand.
            f.app->updateMenuBarFit(MenuBarFit::expanded);
            f.app->notch().onExpand();
        }
        f.app->updateMenuBarFit(c.fit);
        if (c.hidden)
            ASSERT_TRUE(f.choose("Hide Notch"));
        f.run(2);
        EXPECT_EQ(f.panel->visible(), c.visible);
        EXPECT_EQ(f.app->notch().expanded, c.expanded);
        EXPECT_TRUE(f.link()->paused()) << "settled: frames rest whether it shows or not";
    }
}

TEST(NotchAppPanel, ThePanelTakesClicksOnlyOverTheNotch) {
    AppFixture f({"noctavel"}, {notchScreen()});
    f.launch();
    f.app->updateMenuBarFit(MenuBarFit::expanded);
    // The pointer starts far from the notch, so the panel is shown but clicks pass through it to
    // the windows below.
    f.fake.pointer.position = Point{100, 100};
    f.app->openURLs({"mirelight://update?id=build&title=Build&progress=0.5"});
    f.letAlertEnd();
    f.run(1);
    EXPECT_FALSE(f.panel->acceptsMouse());

    f.fake.pointer.move({756, 975}); // on the compact notch at the top centre
    f.run(0.1);
    EXPECT_TRUE(f.panel->acceptsMouse());
    // The input region is the notch's frame in the window's coordinates.
    const Rect visible = f.app->notch().visibleFrame();
    EXPECT_EQ(f.panel->inputRegion,
              (Rect{visible.x + 32, visible.y, visible.width, visible.height}));
    // The counter is taken after the first change and compared after half a second with the
    // pointer at rest, so a setting sent again with the same value would show up here.
    const int changes = f.panel->acceptChanges;
    f.run(0.5);
    EXPECT_EQ(f.panel->acceptChanges, changes) << "unchanged settings are not sent again";
}

// On Wayland the pointer is seen only over the panel's own surface: an input region that waited
// for the pointer to be seen over the notch would stay empty for good.
TEST(NotchAppPanel, WherePointerIsSeenOnlyOverThePanelItTakesClicksOverItsWholeShape) {
    AppFixture f({"noctavel"}, {notchScreen()});
    // This stands for a platform that reports the pointer only over the panel's own surface. The
    // input region then has to follow what is shown and not where the pointer is.
    f.fake.pointer.seenEverywhere = false;
    f.launch();
    f.app->updateMenuBarFit(MenuBarFit::expanded);
    f.run(1);
    EXPECT_FALSE(f.panel->acceptsMouse()) << "nothing shown, nothing to click";

    f.app->openURLs({"mirelight://update?id=build&title=Build&progress=0.5"});
    f.letAlertEnd();
    f.run(1);
    ASSERT_TRUE(f.panel->visible());
    EXPECT_TRUE(f.panel->acceptsMouse()) << "the pointer is nowhere known, yet the notch is shown";
    const Rect visible = f.app->notch().visibleFrame();
    EXPECT_EQ(f.panel->inputRegion,
              (Rect{visible.x + 32, visible.y, visible.width, visible.height}));

    // Ending the activity takes away the last thing to show, so the input region has to go along
    // with the panel. Otherwise an invisible window would keep taking clicks.
    f.app->openURLs({"mirelight://end?id=build"});
    f.letAlertEnd();
    f.run(3);
    EXPECT_FALSE(f.panel->visible());
    EXPECT_FALSE(f.panel->acceptsMouse()) << "a hidden panel lets every click through";
}

// The steps build on each other: room in the menu bar, then a click outside with and without a
// seek in flight, then hiding, then full screen. Each refusal is checked on manuallyExpanded, the
// state the frame loop decides from.
TEST(NotchAppPanel, TogglesAndOutsideClicks) {
    AppFixture f({"noctavel"}, {notchScreen()});
    f.launch();
    f.app->notch().onExpand();
    EXPECT_FALSE(f.app->state().manuallyExpanded) << "refused while the menu bar leaves no room";
    f.app->updateMenuBarFit(MenuBarFit::expanded);
    f.app->notch().onExpand();
    EXPECT_TRUE(f.app->state().manuallyExpanded);
    f.run(1);
    EXPECT_TRUE(f.panel->visible());

    f.app->applyMedia(song("a"));
    // Nothing runs the queues between this call and the click, which is what keeps the seek in
    // flight. A settle() in between would let it finish and change what the click does.
    f.app->notch().onSeek(100); // in flight until the queues run
    ASSERT_TRUE(f.app->state().seeking);
    f.fake.pointer.clickElsewhere();
    EXPECT_TRUE(f.app->state().manuallyExpanded) << "a seek in flight keeps the panel open";
    f.app->applyMedia(song("b")); // another item abandons the seek
    f.fake.pointer.clickElsewhere();
    EXPECT_FALSE(f.app->state().manuallyExpanded);

    f.app->notch().onExpand();
    // Hiding also clears the opening by hand, so showing the notch again later does not bring back
    // an open panel.
    ASSERT_TRUE(f.choose("Hide Notch"));
    EXPECT_TRUE(f.app->state().hidden);
    EXPECT_FALSE(f.app->state().manuallyExpanded);
    f.app->openURLs({"mirelight://timer?seconds=60"});
    f.run(1);
    EXPECT_FALSE(f.panel->visible()) << "hidden shows nothing, not even activities";

    platform::WindowInfo fullScreenWindow;
    fullScreenWindow.ownerPid = 77;
    // The bounds equal the whole display, 1512 by 982, and the window belongs to another process.
    // That is what makes it count as full screen here.
    fullScreenWindow.bounds = {0, 0, 1512, 982};
    f.fake.windowList.windows = std::vector{fullScreenWindow};
    ASSERT_TRUE(f.choose("Show Notch"));
    f.advance(1.0); // the refresh looks for full-screen windows while frames run
    ASSERT_TRUE(f.app->state().fullScreen);
    f.app->notch().onExpand();
    EXPECT_FALSE(f.app->state().manuallyExpanded) << "refused in full screen";
}

TEST(NotchAppPanel, AnExpiredHoldLeavesThePanelToActivities) {
    AppFixture f({"noctavel"}, {notchScreen()});
    f.fake.workspace.add(42, "com.spotify.client");
    f.launch();
    f.app->updateMenuBarFit(MenuBarFit::expanded);
    f.app->openURLs({"mirelight://timer?seconds=600&title=Tea"});
    // The timer's own alert is let go first, so what keeps the panel at the end is the timer and
    // not the alert.
    f.letAlertEnd();
    f.app->applyMedia(song("a", true));
    f.app->applyMedia(song("a", false));
    // The pause hold lasts six seconds, so 6.5 is just past it. The media goes, while the panel
    // stays for the timer that still has minutes left.
    f.run(6.5);
    EXPECT_FALSE(f.app->notch().media());
    EXPECT_TRUE(f.panel->visible()) << "the timer keeps the panel";
}

// A panel that shows something but moves nothing makes no frames: its countdown redraws itself
// once a second, and a pointer coming near brings the frames back.
TEST(NotchAppPanel, ARestingPanelRedrawsOnlyItsCountdownAndWakesForThePointer) {
    AppFixture f({"noctavel"}, {notchScreen()});
    f.launch();
    f.app->updateMenuBarFit(MenuBarFit::expanded);
    f.app->openURLs({"mirelight://timer?seconds=600&title=Tea"});
    f.run(6);
    ASSERT_TRUE(f.panel->visible());
    ASSERT_FALSE(f.app->notch().alert);
    ASSERT_TRUE(f.link()->paused()) << "settled: the frames rest";

    // Redraws from opening and from the alert are dropped here, so the counts below cover the
    // resting panel alone.
    f.panel->damagedAreas.clear();
    // run returns the number of frames made. Zero frames together with four to six damaged areas
    // shows that the countdown is redrawn outside the frame loop.
    EXPECT_EQ(f.run(5), 0) << "five seconds without a frame";
    EXPECT_GE(f.panel->damagedAreas.size(), 4u) << "the countdown still counts";
    EXPECT_LE(f.panel->damagedAreas.size(), 6u) << "once a second";
    for (const Rect& area : f.panel->damagedAreas)
        EXPECT_LE(area.width * area.height, 50.0 * 20.0) << "the countdown beside the notch";

    f.fake.pointer.move({10, 10});
    f.settle();
    EXPECT_TRUE(f.link()->paused()) << "a move far from the panel changes nothing";
    const Rect frame = f.panel->frame();
    // y counts upwards, so maxY is the panel's top edge and this point lies 4 below it, inside the
    // panel. The earlier point at 10, 10 is near the opposite corner of the display.
    f.fake.pointer.move({frame.midX(), frame.maxY() - 4});
    f.settle();
    EXPECT_FALSE(f.link()->paused()) << "the pointer came to the panel";
}

TEST(NotchAppPanel, PlayingMediaRunsTheFramesForTheBarsAlone) {
    AppFixture f({"noctavel"}, {notchScreen()});
    f.fake.workspace.add(42, "com.spotify.client");
    f.launch();
    f.app->updateMenuBarFit(MenuBarFit::expanded);
    f.app->applyMedia(song("a", true));
    // Stepping 120 frames of 1/60 s gives the panel two seconds to open and settle. Until then
    // larger areas are redrawn, which would break the size limit below.
    for (int frame = 0; frame < 120; ++frame) {
        f.fake.clock.advance(1.0 / 60);
        f.tick();
    }
    ASSERT_TRUE(f.panel->visible());
    f.panel->damagedAreas.clear();
    for (int frame = 0; frame < 30; ++frame) {
        f.fake.clock.advance(1.0 / 60);
        // tick reports whether a frame was made, so a link that paused in the middle of playback
        // fails at that very frame.
        ASSERT_TRUE(f.tick()) << "the bars keep the frames running";
    }
    ASSERT_GE(f.panel->damagedAreas.size(), 30u);
    // Each area may cover at most 900 square units, against 492 × 448 for the whole panel. A
    // redraw of the full panel in any of the frames fails here.
    for (const Rect& area : f.panel->damagedAreas)
        EXPECT_LE(area.width * area.height, 30.0 * 30.0) << "the bars, not the panel";
}

// Menu-bar room beside the notch and full-screen detection.
#include "NotchAppTestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

using namespace app_test;
using platform::AccessibilityFrame;
using platform::ElementRef;
using platform::WindowInfo;

namespace {

// The expanded region of the notch display (504 wide around x 756) and its compact part.
const Rect expandedRegion{504, 0, 504, 33};
// Spans x 592 to 920 and lies inside the expanded region's 504 to 1008. The expected grades follow
// from that nesting: an item at 930 touches only the outer region, one at 700 touches both.
const Rect compactRegion{756 - 164, 0, 328, 33};

// The default pid 77 is the one FullScreenScan registers with accessibility, so a window built
// without a pid has an owner that can be asked about full screen. Layer 0 stands for ordinary
// windows; the tests pass 25 for desktop panels.
WindowInfo window(Rect bounds, pid_t pid = 77, int layer = 0) {
    WindowInfo info;
    info.layer = layer;
    info.ownerPid = pid;
    info.bounds = bounds;
    return info;
}

} // namespace

// The strictest overlap decides, whatever the order of the frames. An item meeting the compact
// region gives hidden, one meeting only the expanded region gives compact, and none gives
// expanded.
TEST(MenuBarFit, GradesByTheFirstItemThatReachesTheNotch) {
    struct Case {
        const char* name;
        std::vector<Rect> frames;
        MenuBarFit fit;
    };
    // Traced against 592 to 920 and 504 to 1008: the item at 930 to 960 misses the compact part
    // but lies in the expanded one, while 572 to 602 crosses 592 and hides. In the mixed case 1000
    // to 1005 alone would give compact, but 700 to 710 overrides it. A zero-width frame at 700
    // covers nothing. The item starting exactly at 920 only touches the compact edge, so it still
    // counts just for the expanded region.
    const std::vector<Case> cases = {
        {"nothing near", {{0, 0, 100, 24}, {1300, 0, 40, 24}}, MenuBarFit::expanded},
        {"10 points right of the compact part",
         {{compactRegion.maxX() + 10, 0, 30, 24}},
         MenuBarFit::compact},
        {"a title into the compact part",
         {{compactRegion.minX() - 20, 0, 30, 24}},
         MenuBarFit::hidden},
        {"compact then hidden", {{1000, 0, 5, 24}, {700, 0, 10, 24}}, MenuBarFit::hidden},
        {"empty frames are skipped", {{700, 0, 0, 24}}, MenuBarFit::expanded},
        {"touching edges do not count", {{compactRegion.maxX(), 0, 5, 24}}, MenuBarFit::compact},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MenuBarFits::grade(c.frames, compactRegion, expandedRegion), c.fit);
    }
}

// The same fake is changed step by step, so each expectation depends on the state left by the
// steps before it. The measurement combines the menu titles of pid 100 with status-level windows,
// and anything it cannot read counts as no room.
TEST(MenuBarFit, MeasuresTitlesAndStatusWindows) {
    platform::fake::FakePlatform fake;
    fake.accessibility.trusted = true;
    auto owner = fake.accessibility.addApplication(100);
    EXPECT_EQ(MenuBarFits::measure(compactRegion, expandedRegion, 100), MenuBarFit::expanded)
        << "an application without a menu bar has nothing beside the notch";

    auto menuBar = std::make_shared<platform::fake::FakeElement>();
    owner->set("AXMenuBar", ElementRef(menuBar));
    // The title ends at x 60, far left of 504, so a readable menu bar alone does not take any
    // room.
    auto title = menuBar->addChild({{"AXFrame", AccessibilityFrame{0, 0, 60, 24}}});
    EXPECT_EQ(MenuBarFits::measure(compactRegion, expandedRegion, 100), MenuBarFit::expanded);

    // A desktop panel (status level) whose clock sits just right of the compact part.
    fake.windowList.windows = std::vector{window({compactRegion.maxX() + 10, 0, 40, 33}, 9, 25),
                                          window({0, 0, 1512, 982}, 9, 0)};
    // The panel spans 930 to 970, inside the expanded region only. The second window covers the
    // whole display at layer 0 and must be left out: counted as an item, it would overlap the
    // compact part and turn the result into hidden.
    EXPECT_EQ(MenuBarFits::measure(compactRegion, expandedRegion, 100), MenuBarFit::compact);

    title->fail("AXFrame");
    EXPECT_EQ(MenuBarFits::measure(compactRegion, expandedRegion, 100), MenuBarFit::hidden)
        << "an item that cannot be located hides the notch";

    fake.accessibility.trusted = false;
    EXPECT_EQ(MenuBarFits::measure(compactRegion, expandedRegion, 100), MenuBarFit::hidden);
    fake.accessibility.trusted = true;
    // Trust and the title's frame are both restored first, so the missing window list is the one
    // remaining reason for the hidden result.
    title->set("AXFrame", AccessibilityFrame{0, 0, 60, 24});
    fake.windowList.windows.reset();
    EXPECT_EQ(MenuBarFits::measure(compactRegion, expandedRegion, 100), MenuBarFit::hidden)
        << "an unreadable window list hides the notch";
}

// Full screen needs a window that is visible, belongs to another process, sits at the ordinary
// layer and fills the display. A window that starts just under the notch fills it only if its
// owner confirms full screen through accessibility.
TEST(MenuBarFit, FullScreenScan) {
    const Rect display{0, 0, 1512, 982};
    struct Case {
        const char* name;
        // Absent means the list could not be read. That counts as not full screen, unlike the
        // menu-bar measurement, where an unreadable list hides the notch.
        std::optional<std::vector<WindowInfo>> windows;
        // The strip a window may leave free at the top. With 32, a window from y 32 and 950 high
        // reaches 982, the bottom of the display; with 0 the same window leaves a gap that nothing
        // accounts for, so it is not full screen even when it says so.
        double topInset;
        // What the owner's focused window answers for AXFullScreen. The normal 800 by 600 window
        // shows that a true answer is not enough without matching bounds.
        bool reportsFullScreen;
        bool full;
    };
    WindowInfo transparent = window(display);
    transparent.alpha = 0;
    const std::vector<Case> cases = {
        {"unreadable list", std::nullopt, 32, false, false},
        {"a window covering the display", std::vector{window(display)}, 32, false, true},
        {"our own window", std::vector{window(display, getpid())}, 32, false, false},
        {"a transparent window", std::vector{transparent}, 32, false, false},
        {"a desktop panel", std::vector{window(display, 77, 25)}, 32, false, false},
        {"below the notch, not full screen", std::vector{window({0, 32, 1512, 950})}, 32, false,
         false},
        {"below the notch, full screen", std::vector{window({0, 32, 1512, 950})}, 32, true, true},
        {"below the top without a notch", std::vector{window({0, 32, 1512, 950})}, 0, true, false},
        {"a normal window", std::vector{window({100, 100, 800, 600})}, 32, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh platform for each case keeps windows and accessibility answers from leaking into
        // the next one.
        platform::fake::FakePlatform fake;
        fake.windowList.windows = c.windows;
        fake.accessibility.trusted = true;
        auto owner = fake.accessibility.addApplication(77);
        auto focused =
            std::make_shared<platform::fake::FakeElement>(platform::fake::FakeElement::Attributes{
                {"AXFullScreen", c.reportsFullScreen},
                {"AXFrame", AccessibilityFrame{0, 0, 1512, 982}}});
        // The focused window hangs on pid 77, so the confirmation is reachable only for windows
        // owned by that pid.
        owner->set("AXFocusedWindow", ElementRef(focused));
        EXPECT_EQ(MenuBarFits::fullScreenOn(display, c.topInset, getpid()), c.full);
    }
}

TEST(NotchAppMenuBar, AMeasurementFollowsPlacementAndIsRetriedWhenStale) {
    AppFixture f({"noctavel", "--diagnostics"}, {notchScreen()});
    f.fake.accessibility.trusted = true;
    f.fake.workspace.add(100, "org.gnome.TextEditor");
    f.fake.workspace.frontmost = 100;
    f.fake.accessibility.addApplication(100);
    // Capturing starts before launch because the diagnostic lines checked at the end may be
    // printed during it.
    testing::internal::CaptureStdout();
    f.launch();
    EXPECT_EQ(f.app->state().menuBarFit, MenuBarFit::expanded);
    EXPECT_FALSE(f.app->state().readingMenuBar);

    // Another application takes the front while a measurement is on its way.
    f.fake.workspace.add(101, "org.gnome.Nautilus");
    f.fake.accessibility.addApplication(101);
    // Sets a value that neither application would produce, as neither has a menu bar. Finding
    // expanded afterwards therefore proves that a new measurement was made and not that an old
    // value survived.
    f.app->updateMenuBarFit(MenuBarFit::compact);
    f.app->refreshMenuBarClearance();
    // The front changes after the request and before settle() lets the answer in. It is changed
    // without calling frontmostChanged(), so the stale owner has to be noticed by the measurement
    // itself.
    f.fake.workspace.frontmost = 101;
    f.settle();
    EXPECT_EQ(f.app->state().menuBarFit, MenuBarFit::expanded)
        << "measured again for the new owner";
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("menu bar space: hidden\n"), std::string::npos) << out;
    EXPECT_NE(out.find("menu bar space: expanded\n"), std::string::npos) << out;
}

TEST(NotchAppMenuBar, NoRoomHidesAnOpenNotchAndForgetsTheToggle) {
    AppFixture f({"noctavel"}, {notchScreen()});
    f.launch();
    // Room is granted explicitly, so the opening below does not depend on what launch measured.
    f.app->updateMenuBarFit(MenuBarFit::expanded);
    f.app->notch().onExpand();
    f.run(1);
    ASSERT_TRUE(f.panel->visible());
    f.app->updateMenuBarFit(MenuBarFit::hidden);
    // The manual expansion is cleared along with the panel, and a hidden panel must also stop
    // taking the mouse, or it would swallow clicks meant for the menu bar beneath it.
    EXPECT_FALSE(f.app->state().manuallyExpanded);
    EXPECT_FALSE(f.panel->visible());
    EXPECT_FALSE(f.panel->acceptsMouse());
}

TEST(NotchAppMenuBar, FullScreenStepsAsideAndComesBack) {
    AppFixture f({"noctavel", "--diagnostics"}, {plainScreen()});
    testing::internal::CaptureStdout();
    f.launch();
    f.app->openURLs({"mirelight://timer?seconds=600&title=Tea"});
    f.run(0.5);
    ASSERT_TRUE(f.panel->visible());

    // The window matches the 1920 by 1080 plain screen. No change count is set in this test, so
    // replacing the list is enough for the next one-second refresh to see it.
    f.fake.windowList.windows = std::vector{window({0, 0, 1920, 1080})};
    f.advance(1.0);
    EXPECT_TRUE(f.app->state().fullScreen);
    EXPECT_FALSE(f.panel->visible());
    EXPECT_TRUE(f.link()->paused());
    f.app->openURLs({"mirelight://timer?seconds=60&title=Eggs"}); // a new timer and its alert
    EXPECT_TRUE(f.link()->paused()) << "nothing wakes the frame loop in full screen";

    f.fake.windowList.windows = std::vector<WindowInfo>{};
    f.advance(1.0);
    EXPECT_FALSE(f.app->state().fullScreen);
    // The frame loop resumes as soon as full screen ends, but the panel is checked only after half
    // a second of frames has brought it back.
    EXPECT_FALSE(f.link()->paused());
    f.run(0.5);
    EXPECT_TRUE(f.panel->visible());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("full-screen display: true\n"), std::string::npos) << out;
    EXPECT_NE(out.find("full-screen display: false\n"), std::string::npos) << out;
}

TEST(NotchAppMenuBar, AWindowListThatSaysNothingChangedIsNotScannedAgain) {
    AppFixture f;
    // The count identifies the state of the window list. While it stays at 1 the controller may
    // reuse its last answer without reading the list.
    f.fake.windowList.changes = 1;
    f.launch();
    f.app->openURLs({"mirelight://timer?seconds=600&title=Tea"});
    f.run(0.5);
    ASSERT_TRUE(f.panel->visible());
    // Two seconds let the scans that follow launch and the new timer finish before the baseline is
    // taken.
    f.advance(2.0);
    const int scans = f.fake.windowList.reads;
    f.advance(5.0);
    EXPECT_EQ(f.fake.windowList.reads, scans) << "the last answer stands while nothing changed";

    f.fake.windowList.windows = std::vector{window({0, 0, 1920, 1080})};
    // The count has to move together with the list. With the count still at 1, the new window
    // would go unseen.
    f.fake.windowList.changes = 2;
    f.advance(1.0);
    EXPECT_TRUE(f.app->state().fullScreen) << "a change is scanned at the next refresh";
    EXPECT_FALSE(f.panel->visible());

    f.fake.windowList.windows = std::vector<WindowInfo>{};
    f.fake.windowList.changes = 3;
    f.advance(1.0);
    EXPECT_FALSE(f.app->state().fullScreen);
}

TEST(NotchAppMenuBar, WithNothingLeftToShowTheWindowListStopsFollowingTheDesktop) {
    AppFixture f;
    f.fake.windowList.changes = 1;
    f.launch();
    f.app->openURLs({"mirelight://update?id=copy&title=Copying&progress=0.5"});
    f.run(1.5);
    ASSERT_TRUE(f.panel->visible());
    // The list is followed only while the panel has something to show, so the check before the
    // item ends gives the later one its meaning.
    EXPECT_TRUE(f.fake.windowList.following);
    f.app->openURLs({"mirelight://end?id=copy"});
    f.run(8.0); // the item ends, the alert goes, and with them the panel
    ASSERT_FALSE(f.panel->visible());
    EXPECT_FALSE(f.fake.windowList.following);
}

TEST(NotchAppMenuBar, AnIdlePanelScansForFullScreenOnlyWhenSomethingIsAboutToShow) {
    AppFixture f({"noctavel", "--diagnostics"});
    testing::internal::CaptureStdout();
    f.launch();
    f.run(0.1); // the first frame finds nothing and stops
    const int scans = f.fake.windowList.reads;
    f.advance(5.0);
    EXPECT_EQ(f.fake.windowList.reads, scans) << "idle refreshes leave the window list alone";

    // A full-screen window appeared while idle: the alert waits for the scan and never shows.
    f.fake.windowList.windows = std::vector{window({0, 0, 1920, 1080})};
    f.app->openURLs({"mirelight://timer?seconds=600&title=Tea"});
    // The loop stays paused until the scan answers. Starting it at once could flash the panel over
    // the full-screen window for a few frames.
    EXPECT_TRUE(f.link()->paused()) << "no frame before the scan answered";
    f.run(0.5);
    EXPECT_TRUE(f.app->state().fullScreen);
    EXPECT_FALSE(f.panel->visible());

    // Without it, the wake-up goes on once the scan has answered.
    f.fake.windowList.windows = std::vector<WindowInfo>{};
    f.advance(1.0); // full screen is watched every second until it ends
    EXPECT_FALSE(f.app->state().fullScreen);
    f.run(0.5);
    EXPECT_TRUE(f.panel->visible());

    // Each change the panel acted on is traced once.
    std::string out = testing::internal::GetCapturedStdout();
    std::vector<std::string> changes;
    // Each search starts one character past the last match, which lets the loop move on and end.
    // The piece kept runs up to the newline, so it holds the label and its value.
    for (auto at = out.find("full-screen display: "); at != std::string::npos;
         at = out.find("full-screen display: ", at + 1))
        changes.push_back(out.substr(at, out.find('\n', at) - at));
    // The whole list is compared, so a scan that repeats an unchanged answer and prints it again
    // would fail here.
    EXPECT_EQ(changes,
              (std::vector<std::string>{"full-screen display: true", "full-screen display: false"}))
        << out;
}

// A workspace switch is scanned twice because the first look may come while the desktop is still
// changing. The read counter tells these scans apart from the ordinary refresh, which does not
// read the list while the panel is idle.
TEST(NotchAppMenuBar, ANewFrontApplicationIsCheckedAtOnceAndAWorkspaceSwitchTwice) {
    AppFixture f;
    f.launch();
    f.run(0.1); // nothing shows: the refresh leaves the window list alone
    const int scans = f.fake.windowList.reads;

    f.fake.workspace.workspaceChanged();
    f.settle();
    EXPECT_EQ(f.fake.windowList.reads, scans + 1) << "at once";
    f.advance(0.25);
    EXPECT_EQ(f.fake.windowList.reads, scans + 1);
    // Brings the time since the switch to 0.35 s, just past the 0.3 s delay; at 0.25 s the second
    // scan was still pending. The three further seconds show that no third one follows.
    f.advance(0.1);
    EXPECT_EQ(f.fake.windowList.reads, scans + 2) << "and again 0.3 s later";
    f.advance(3);
    EXPECT_EQ(f.fake.windowList.reads, scans + 2);

    f.fake.workspace.frontmostChanged();
    EXPECT_EQ(f.fake.windowList.reads, scans + 2) << "on the main queue, once the change is in";
    f.settle();
    EXPECT_EQ(f.fake.windowList.reads, scans + 3);

    // After termination neither notification may start a scan, not even a delayed one, so the
    // clock is moved a full second before the count is compared.
    f.app->willTerminate();
    f.fake.workspace.workspaceChanged();
    f.fake.workspace.frontmostChanged();
    f.advance(1);
    EXPECT_EQ(f.fake.windowList.reads, scans + 3) << "the observers end with the run";
}

TEST(NotchAppMenuBar, AFullScreenWindowComingToTheFrontPutsThePanelAsideBeforeTheNextRefresh) {
    AppFixture f({"noctavel"}, {notchScreen()});
    f.fake.accessibility.trusted = true;
    f.fake.workspace.add(100, "org.gnome.TextEditor");
    f.fake.workspace.frontmost = 100;
    f.fake.accessibility.addApplication(100);
    f.launch();
    // Forces room for the panel, so the later disappearance can be put down to full screen.
    f.app->updateMenuBarFit(MenuBarFit::expanded);
    f.app->openURLs({"mirelight://timer?seconds=600&title=Tea"});
    f.run(0.2);
    ASSERT_TRUE(f.panel->visible());

    // The player goes full screen in front: its menu bar is measured, then its window scanned.
    f.fake.workspace.add(101, "org.videolan.vlc");
    f.fake.accessibility.addApplication(101);
    f.fake.workspace.frontmost = 101;
    f.fake.windowList.windows = std::vector{window({0, 0, 1512, 982})};
    // Taken before the notification, because the measurement of the new front application has to
    // raise it.
    const int accessibilityCalls = f.fake.accessibility.calls;
    f.fake.workspace.frontmostChanged();
    // Only the queued work is settled and the clock is not advanced by the test, so the one-second
    // refresh is not what puts the panel aside.
    f.settle();
    EXPECT_GT(f.fake.accessibility.calls, accessibilityCalls) << "the menu bar was measured";
    EXPECT_TRUE(f.app->state().fullScreen);
    EXPECT_FALSE(f.panel->visible());
}

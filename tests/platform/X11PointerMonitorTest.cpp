/*
 * Moves and clicks a pointer on a private X server and checks what X11PointerMonitor reports.
 * Warps go straight to the server, while xdotool makes the raw events that the observers listen
 * for. Callbacks come through the GLib main loop, so a test has to pump it before it looks at a
 * result. The fixture empties the loop before and after a test, to keep leftover events out of the
 * next one.
 */
#include "platform/linux/X11PointerMonitor.h"

#include "tests/platform/PrivateXServer.h"
#include "tests/support/MainContextPump.h"

#include <chrono>
#include <glib.h>
#include <gtest/gtest.h>

using platform::Point;
using platform::linux_impl::X11PointerMonitor;
using namespace testing_support;
using Clock = std::chrono::steady_clock;

namespace {

// A private X server with the pointer in it; input comes from xdotool (XTest), which the server
// reports as raw events like a real mouse.
class X11PointerMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!PrivateXServer::binary())
            GTEST_SKIP() << "Xvfb (Debian xvfb) is needed";
        xdotool = findProgram("xdotool");
        if (!xdotool)
            GTEST_SKIP() << "xdotool (Debian xdotool) is needed";
        ASSERT_TRUE(x.ready());
        ::setenv("DISPLAY", x.display().c_str(), 1);
        drainMainLoop();
    }
    void TearDown() override {
        drainMainLoop();
        ::unsetenv("DISPLAY");
    }

    // Waits for xdotool to finish, so the server has been given the input when this returns. A
    // failed assertion leaves only this helper, not the test that called it.
    void input(std::vector<std::string> commands) {
        commands.insert(commands.begin(), *xdotool);
        ChildProcess tool(commands, {{"DISPLAY", x.display()}});
        int status = 0;
        ASSERT_EQ(::waitpid(tool.pid(), &status, 0), tool.pid());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    static void drainMainLoop() {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }

    PrivateXServer x;
    std::optional<std::string> xdotool;
};

TEST_F(X11PointerMonitorTest, LocationIsInScreenCoordinatesOfThePrimaryMonitor) {
    X11PointerMonitor pointer;
    ASSERT_TRUE(pointer.global());
    // X counts y down from the top, the monitor up from the bottom: on a screen 800 high, 700
    // becomes 800 - 700 = 100, and 0 becomes 800.
    x.warpPointer(100, 700);
    EXPECT_EQ(pointer.location(), (Point{100, 100})) << "flipped about the monitor's bottom";

    x.warpPointer(1279, 0);
    EXPECT_EQ(pointer.location(), (Point{1279, 800}));
}

TEST_F(X11PointerMonitorTest, MovesAreCoalescedToOnePerFrame) {
    X11PointerMonitor pointer;
    std::vector<Clock::time_point> calls;
    std::optional<Point> lastSeen;
    auto subscription = pointer.observeMoves([&] {
        calls.push_back(Clock::now());
        lastSeen = pointer.location();
    });
    x.warpPointer(100, 700); // a warp is no raw motion
    pumpFor(0.2);
    EXPECT_TRUE(calls.empty());

    std::vector<std::string> moves;
    // Forty steps of 5 right and 5 up lead from (100, 700) to (300, 500) in X, which is (300, 300)
    // once flipped. The "--" keeps -5 from being read as an option.
    for (int i = 0; i < 40; ++i)
        moves.insert(moves.end(), {"mousemove_relative", "--", "5", "-5"});
    input(moves);
    ASSERT_TRUE(pumpUntil([&] {
        return lastSeen == Point{300, 300};
    })) << "the last callback sees where the pointer stopped";
    EXPECT_LT(calls.size(), 40u);
    // Gaps are measured between neighbouring calls; 15 ms leaves a little slack below the 16.7 ms
    // of a 60 Hz frame.
    for (size_t i = 1; i < calls.size(); ++i)
        EXPECT_GE(calls[i] - calls[i - 1], std::chrono::milliseconds(15)) << i;
}

// While moves are watched the location is remembered between moves; a move, or five seconds for
// a warp that makes none, makes it asked again.
TEST_F(X11PointerMonitorTest, ARememberedLocationFollowsMovesAndWarps) {
    X11PointerMonitor pointer;
    auto subscription = pointer.observeMoves([] {});
    x.warpPointer(100, 700);
    pumpFor(0.1);
    EXPECT_EQ(pointer.location(), (Point{100, 100}));

    // A relative move goes through the input device, so it makes raw motion (an absolute one is
    // a warp).
    const auto moved = std::chrono::steady_clock::now();
    // Leads from (100, 700) to (200, 600) in X, so (200, 200) is expected.
    input({"mousemove_relative", "--", "100", "-100"});
    EXPECT_TRUE(pumpUntil([&] {
        return pointer.location() == Point{200, 200};
    })) << "a move is seen";
    // Four seconds is less than the five for which a location is remembered, so the move itself
    // must have caused the new answer.
    EXPECT_LT(std::chrono::steady_clock::now() - moved, std::chrono::seconds(4))
        << "a move is seen before the remembered location would run out";

    x.warpPointer(300, 500);
    EXPECT_TRUE(pumpUntil([&] {
        return pointer.location() == Point{300, 300};
    })) << "a warp is seen within five seconds";
}

// A click and whether it should count; x and y are in X coordinates, from the top left.
struct ClickCase {
    const char* name;
    int x, y;
    const char* button;
    bool elsewhere;
};

TEST_F(X11PointerMonitorTest, ClicksInOtherApplicationsWindowsAreSeen) {
    const auto self = static_cast<uint32_t>(::getpid());
    x.window(0, 0, 400, 300, self); // like our override-redirect panel
    // The frame names no process, so the dialog's owner can be found only by looking at the window
    // inside it.
    auto frame = x.window(0, 400, 400, 400, std::nullopt);
    x.window(0, 20, 400, 380, self, frame); // our dialog inside a window manager's frame
    // Any number other than our own process id will do.
    x.window(800, 0, 480, 800, self + 1);   // another application

    X11PointerMonitor pointer;
    int clicks = 0;
    auto subscription = pointer.observeClicksElsewhere([&] { ++clicks; });
    const ClickCase cases[] = {
        {"left, other application", 900, 100, "1", true},
        {"right, other application", 900, 100, "3", true},
        {"left, desktop background", 600, 100, "1", true},
        {"middle button", 900, 100, "2", false},
        {"left, own panel", 100, 100, "1", false},
        {"right, own framed dialog", 100, 600, "3", false},
    };
    for (const auto& click : cases) {
        SCOPED_TRACE(click.name);
        x.warpPointer(click.x, click.y);
        const int before = clicks;
        // X numbers the buttons 1 for left, 2 for middle and 3 for right.
        input({"click", click.button});
        // An expected click is awaited. An unwanted one has no event to wait for, so half a second
        // is allowed for it to show up.
        if (click.elsewhere)
            EXPECT_TRUE(pumpUntil([&] { return clicks == before + 1; }));
        else
            pumpFor(0.5);
        EXPECT_EQ(clicks, before + (click.elsewhere ? 1 : 0));
    }
}

TEST_F(X11PointerMonitorTest, NobodyObservingMeansNoWakeUps) {
    X11PointerMonitor pointer;
    const std::vector<std::string> activity{"mousemove_relative", "5", "5", "click", "1"};
    // Makes input without running the main loop, then tells whether the loop has work waiting. The
    // sync and the 0.3 second sleep give events time to arrive, so false means that none woke it.
    auto settle = [&] {
        input(activity);
        x.sync();
        g_usleep(300000);
        return g_main_context_pending(nullptr);
    };
    EXPECT_FALSE(settle()) << "never subscribed";

    int calls = 0;
    {
        auto moves = pointer.observeMoves([&] { ++calls; });
        auto clicks = pointer.observeClicksElsewhere([&] { ++calls; });
        EXPECT_TRUE(settle()) << "observed input wakes the main loop";
        // One call for the move and one for the click, which lands on the bare background and so
        // counts as elsewhere.
        ASSERT_TRUE(pumpUntil([&] { return calls == 2; }));
    }
    // Clears what was queued while the subscriptions lived, or the next check would see old
    // events.
    drainMainLoop();
    EXPECT_FALSE(settle()) << "after the last subscription went";
    drainMainLoop();
    EXPECT_EQ(calls, 2);
}

TEST_F(X11PointerMonitorTest, WithoutADisplayNothingIsGlobal) {
    ::unsetenv("DISPLAY");
    X11PointerMonitor pointer;
    EXPECT_FALSE(pointer.global());
    EXPECT_FALSE(pointer.location());
    // The observers still get subscriptions, so callers need no special case, but a callback would
    // fail the test.
    auto moves = pointer.observeMoves([] { FAIL(); });
    auto clicks = pointer.observeClicksElsewhere([] { FAIL(); });
    EXPECT_TRUE(moves && clicks);
}

} // namespace

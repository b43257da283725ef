/*
 * Checks the dispatcher that lets tests decide when queued work and timers run. Tasks wait until
 * runUntilIdle(), and timers fire while advance() moves the FakeClock, so the expected times are
 * exact and no real waiting is involved. The fixture notes each firing with the seconds since the
 * start of the test, which makes order and time comparable in one list. Timers live as long as
 * their ScheduledHandle, so the tests keep handles in variables even where they do not use them
 * again.
 */
#include "platform/fake/ManualDispatch.h"

#include "platform/fake/FakeClock.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using platform::ScheduledHandle;
using platform::Seconds;
using platform::fake::FakeClock;
using platform::fake::ManualDispatch;

namespace {

class ManualDispatchTest : public ::testing::Test {
protected:
    double elapsed() { return clock.mediaTime() - start; }
    void record(const std::string& what) { fired.emplace_back(elapsed(), what); }

    // The clock is declared first because start and dispatch are both initialised from it. Times
    // are measured from start, so the clock may begin at any value.
    FakeClock clock;
    const double start = clock.mediaTime();
    ManualDispatch dispatch{clock};
    std::vector<std::pair<double, std::string>> fired;
};

using Fired = std::vector<std::pair<double, std::string>>;

} // namespace

TEST_F(ManualDispatchTest, RunUntilIdleRunsMainThenSerialTasksAndWhatTheyQueue) {
    auto queue = dispatch.serialQueue("local.test.queue");
    std::vector<std::string> order;
    dispatch.async([&] {
        order.push_back("a");
        dispatch.async([&] { order.push_back("c"); });
    });
    dispatch.async([&] { order.push_back("b"); });
    // Queued before "c" but run after it: the main tasks, with what they add, are finished before
    // the serial queue gets its turn.
    queue->async([&] {
        order.push_back(dispatch.isMainThread() ? "queue task on main" : "q");
        dispatch.async([&] { order.push_back(dispatch.isMainThread() ? "d" : "d off main"); });
    });
    EXPECT_TRUE(order.empty());

    // Five counts the nested tasks too: a, b and c, then q, then the d that q put on the main
    // queue. The second call finds nothing left and returns 0.
    EXPECT_EQ(dispatch.runUntilIdle(), 5);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c", "q", "d"}));
    EXPECT_EQ(dispatch.runUntilIdle(), 0);
    EXPECT_EQ(queue->label(), "local.test.queue");
}

TEST_F(ManualDispatchTest, SyncMainFromASerialTaskRunsAsTheMainThread) {
    auto queue = dispatch.serialQueue("local.test.queue");
    std::vector<bool> onMain;
    queue->async([&] {
        onMain.push_back(dispatch.isMainThread());
        // Counts as the main thread just for the nested call; the entry after it shows that the
        // queue task gets its own state back.
        dispatch.syncMain([&] { onMain.push_back(dispatch.isMainThread()); });
        onMain.push_back(dispatch.isMainThread());
    });
    dispatch.runUntilIdle();
    EXPECT_EQ(onMain, (std::vector<bool>{false, true, false}));
    EXPECT_TRUE(dispatch.isMainThread());
}

TEST_F(ManualDispatchTest, AdvanceFiresTimersInDueOrderAtTheirDueTime) {
    // Created first but due last, so firing in order of creation would fail.
    auto late = dispatch.after(Seconds(3), [&] { record("after 3"); });
    auto early = dispatch.after(Seconds(1), [&] {
        record("after 1");
        dispatch.async([&] { record("queued by after 1"); });
    });
    auto repeating = dispatch.every(Seconds(2), [&] { record("every 2"); });
    // Due at 2 like the first run of the repeating timer, which was created earlier and therefore
    // goes first.
    auto tie = dispatch.after(Seconds(2), [&] { record("after 2"); });

    dispatch.advance(5);

    EXPECT_EQ(fired, (Fired{{1, "after 1"},
                            {1, "queued by after 1"},
                            {2, "every 2"},
                            {2, "after 2"},
                            {3, "after 3"},
                            {4, "every 2"}}));
    EXPECT_DOUBLE_EQ(elapsed(), 5);
    EXPECT_EQ(dispatch.pendingTimers(), 1u); // only the repeating one is left

    fired.clear();
    // The repeating timer last ran at 4 and comes again at 6. Counting from 5, where the previous
    // advance stopped, would make it 7 and leave this list empty.
    dispatch.advance(1);
    EXPECT_EQ(fired, (Fired{{6, "every 2"}}));
}

TEST_F(ManualDispatchTest, AdvanceMovesTheWallClockAlong) {
    const auto before = clock.now();
    dispatch.advance(90);
    EXPECT_DOUBLE_EQ((clock.now() - before).count(), 90);
}

TEST_F(ManualDispatchTest, TimerScheduledByATimerWithoutDelayRunsInTheSameAdvance) {
    // Declared outside the callback, because a handle local to it would cancel the timer on
    // return. The inner timer is due at 1, exactly where the advance ends, and that still counts.
    ScheduledHandle inner;
    auto outer = dispatch.after(Seconds(1), [&] {
        record("outer");
        inner = dispatch.after(Seconds(0), [&] { record("inner"); });
    });
    dispatch.advance(1);
    EXPECT_EQ(fired, (Fired{{1, "outer"}, {1, "inner"}}));
}

TEST_F(ManualDispatchTest, DestroyingTheHandleCancels) {
    auto once = dispatch.after(Seconds(1), [&] { record("once"); });
    auto repeating = dispatch.every(Seconds(1), [&] { record("every"); });
    once.reset();
    // Stopping at 2.5 keeps the end away from a due time: the repeating timer has run at 1 and 2,
    // the cancelled one not at all.
    dispatch.advance(2.5);
    repeating.reset();
    dispatch.advance(5);
    EXPECT_EQ(fired, (Fired{{1, "every"}, {2, "every"}}));
    EXPECT_EQ(dispatch.pendingTimers(), 0u);
}

TEST_F(ManualDispatchTest, RepeatingTimerStopsWhenItDestroysItsOwnHandle) {
    ScheduledHandle handle;
    int runs = 0;
    // The third run destroys the handle of the very timer that is running, and the advance then
    // goes on to 10 without it.
    handle = dispatch.every(Seconds(1), [&] {
        if (++runs == 3)
            handle.reset();
    });
    dispatch.advance(10);
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(dispatch.pendingTimers(), 0u);
}

TEST_F(ManualDispatchTest, ZeroIntervalRepeatsEveryMillisecondInsteadOfSpinning) {
    int runs = 0;
    auto handle = dispatch.every(Seconds(0), [&] { ++runs; });
    // At one run per millisecond 10.5 ms hold ten runs. The extra half keeps rounding at the tenth
    // from changing the count.
    dispatch.advance(0.0105);
    EXPECT_EQ(runs, 10);
}

// Only AddressSanitizer can see a use after free here, so this test relies on it.
TEST_F(ManualDispatchTest, QueueTimerRunsOffTheMainThreadOnTheClockUntilCancelled) {
    auto queue = dispatch.serialQueue("local.test.queue");
    std::vector<bool> onMain;
    ScheduledHandle timer = queue->every(Seconds(1), [&] {
        record("tick");
        onMain.push_back(dispatch.isMainThread());
    });
    dispatch.advance(2.5);
    EXPECT_EQ(fired, (Fired{{1.0, "tick"}, {2.0, "tick"}}));
    EXPECT_EQ(onMain, (std::vector<bool>{false, false}));
    EXPECT_TRUE(dispatch.isMainThread());
    timer.reset();
    dispatch.advance(5);
    EXPECT_EQ(fired.size(), 2u);
}

TEST(ManualDispatch, HandleOutlivingTheDispatchIsHarmlessUnderAddressSanitizer) {
    FakeClock clock;
    ScheduledHandle handle;
    {
        // Declared inside the block so that it is gone before the handle, the reverse of the usual
        // order.
        ManualDispatch dispatch(clock);
        handle = dispatch.after(Seconds(1), [] {});
    }
    handle.reset(); // must not touch the destroyed dispatch
}

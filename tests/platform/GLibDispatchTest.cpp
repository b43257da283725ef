/*
 * Checks GLibDispatch against a real main loop: tasks posted to the main thread, one-shot and
 * repeating timers, blocking hops to the main thread, and serial queues with threads of their own.
 * The fixture's thread is the main thread, and main-loop work moves only while runUntil or runFor
 * turns the loop. Queue tasks run in the background meanwhile, so tests read what they wrote only
 * after releasing the queue, or through atomics, promises or a mutex. Timers live as long as their
 * handles, which is why tests keep each handle in a variable.
 */
#include "platform/linux/GLibDispatch.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <future>
#include <glib.h>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using platform::ScheduledHandle;
using platform::Seconds;
using platform::SerialQueue;
using platform::linux_impl::GLibDispatch;
using namespace std::chrono_literals;

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A dispatch and a real GLib main loop on the default context, run by the test's thread.
class GLibDispatchTest : public ::testing::Test {
protected:
    ~GLibDispatchTest() override { g_main_loop_unref(loop_); }

    // Runs the main loop until done() holds or the limit passes; returns done().
    bool runUntil(const std::function<bool()>& done, double limitSeconds = 5.0) {
        if (done())
            return true;
        // The watch refers to done and lives on this stack frame, so the source that points to it
        // must be gone before this function returns.
        Watch watch{done, std::chrono::steady_clock::now(), limitSeconds, loop_};
        // Polling every millisecond lets done() depend on state changed by other threads, which
        // would not wake the main loop by themselves.
        GSource* check = g_timeout_source_new(1);
        g_source_set_callback(check, Watch::check, &watch, nullptr);
        g_source_attach(check, g_main_context_default());
        g_main_loop_run(loop_);
        // The callback asks to be kept even after it quits the loop, so the source is still
        // attached here. Left in place, it would call into a dead stack frame on the next run.
        g_source_destroy(check);
        g_source_unref(check);
        // Asks once more instead of noting why the loop ended, so a condition met just at the
        // limit still counts.
        return done();
    }

    // The condition never holds, so the loop turns for the whole time. Tests use this to give an
    // unwanted extra run its chance to happen.
    void runFor(double seconds) {
        runUntil([] { return false; }, seconds);
    }

    GLibDispatch dispatch;

private:
    struct Watch {
        const std::function<bool()>& done;
        std::chrono::steady_clock::time_point start;
        double limit;
        GMainLoop* loop;

        // Static because GLib calls back through a plain function pointer; the state comes in
        // through data.
        static gboolean check(gpointer data) {
            auto* watch = static_cast<Watch*>(data);
            if (watch->done() || secondsSince(watch->start) >= watch->limit)
                g_main_loop_quit(watch->loop);
            return G_SOURCE_CONTINUE;
        }
    };

    GMainLoop* loop_ = g_main_loop_new(g_main_context_default(), FALSE);
};

std::string currentThreadName() {
    // Linux limits a thread name to 15 bytes and a terminating zero, so 16 bytes hold any name.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

} // namespace

TEST_F(GLibDispatchTest, AsyncRunsLaterInPostedOrderAndNeverInline) {
    std::vector<int> order;
    bool ranInline = false;
    for (int i = 0; i < 4; ++i) {
        dispatch.async([&, i] {
            order.push_back(i);
            if (i == 0) {
                // Posted while 1, 2 and 3 are already waiting, so 4 must come last. Were it run
                // inline, it would be the last entry as soon as async returned, which the next
                // line checks.
                dispatch.async([&] { order.push_back(4); });
                ranInline = order.back() == 4;
            }
        });
    }
    // The loop has not turned yet, so a task that had run by now would have run inside async.
    EXPECT_TRUE(order.empty());
    ASSERT_TRUE(runUntil([&] { return order.size() == 5; }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_FALSE(ranInline);
}

TEST_F(GLibDispatchTest, AsyncFromAnotherThreadRunsOnTheMainThreadInOrder) {
    constexpr int count = 200;
    std::vector<int> order;
    bool allOnMain = true;
    const auto mainThread = std::this_thread::get_id();
    // The poster only posts; order and allOnMain are touched by the tasks on the main thread, so
    // they need no lock.
    std::thread poster([&] {
        for (int i = 0; i < count; ++i) {
            dispatch.async([&, i] {
                order.push_back(i);
                allOnMain = allOnMain && dispatch.isMainThread() &&
                            std::this_thread::get_id() == mainThread;
            });
        }
    });
    ASSERT_TRUE(runUntil([&] { return order.size() == count; }));
    poster.join();
    EXPECT_TRUE(allOnMain);
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(order[static_cast<size_t>(i)], i);
}

TEST_F(GLibDispatchTest, IsMainThreadOnlyOnTheCreatingThread) {
    EXPECT_TRUE(dispatch.isMainThread());
    // Starts as true so that the check also fails if the thread never writes its answer.
    bool elsewhere = true;
    std::thread([&] { elsewhere = dispatch.isMainThread(); }).join();
    EXPECT_FALSE(elsewhere);
}

TEST_F(GLibDispatchTest, AfterRunsOnceAndNotBeforeItsDelay) {
    const auto start = std::chrono::steady_clock::now();
    int runs = 0;
    double firedAfter = 0;
    // The handle has to be kept: dropping it would cancel the timer before it fires.
    auto handle = dispatch.after(Seconds(0.03), [&] {
        ++runs;
        firedAfter = secondsSince(start);
    });
    ASSERT_TRUE(runUntil([&] { return runs == 1; }));
    runFor(0.05);
    EXPECT_EQ(runs, 1);
    // Leaves one millisecond of slack below the 0.03 seconds asked for.
    EXPECT_GE(firedAfter, 0.029);
}

TEST_F(GLibDispatchTest, DestroyingTheHandleBeforeItFiresCancelsAndReleasesTheTask) {
    struct Case {
        const char* name;
        bool repeating;
    };
    for (const Case& c : {Case{"after", false}, Case{"every", true}}) {
        SCOPED_TRACE(c.name);
        int runs = 0;
        auto token = std::make_shared<int>(0);
        // Once token is reset, the copy inside the task is the only owner, so captured expires
        // exactly when the task itself is destroyed.
        std::weak_ptr<int> captured = token;
        platform::Task task = [&runs, token] { ++runs; };
        token.reset();
        ScheduledHandle handle = c.repeating ? dispatch.every(Seconds(0.005), std::move(task))
                                             : dispatch.after(Seconds(0.005), std::move(task));
        EXPECT_FALSE(captured.expired());
        handle.reset();
        // Checked before the loop turns again: resetting the handle must free the task at once,
        // not at some later iteration.
        EXPECT_TRUE(captured.expired());
        // Six periods of 5 ms, time enough for a timer that was not really cancelled to show
        // itself.
        runFor(0.03);
        EXPECT_EQ(runs, 0);
    }
}

TEST_F(GLibDispatchTest, EveryRepeatsUntilItsTaskDestroysItsOwnHandle) {
    int runs = 0;
    // Declared apart from its assignment so that the task can capture it by reference and reset it
    // from inside its own run.
    ScheduledHandle handle;
    handle = dispatch.every(Seconds(0.002), [&] {
        // The third run destroys the timer whose task is still executing, so the task must stay
        // valid until it returns. The 30 ms that follow would fit about fifteen more runs.
        if (++runs == 3)
            handle.reset();
    });
    ASSERT_TRUE(runUntil([&] { return runs == 3; }));
    runFor(0.03);
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(handle, nullptr);
}

TEST_F(GLibDispatchTest, OneShotHandleMayBeDestroyedInsideItsTaskOrLongAfter) {
    int runs = 0;
    ScheduledHandle inside;
    inside = dispatch.after(Seconds(0), [&] {
        ++runs;
        inside.reset();
    });
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> captured = token;
    // The task holds the only lasting copy of token, so captured shows when the timer lets go of
    // it.
    ScheduledHandle kept = dispatch.after(Seconds(0), [&runs, token] { ++runs; });
    token.reset();
    ASSERT_TRUE(runUntil([&] { return runs == 2; }));
    // A fired one-shot timer lets go of its task although its handle is still held.
    EXPECT_TRUE(captured.expired());
    kept.reset();
    runFor(0.01);
    EXPECT_EQ(runs, 2);
}

TEST_F(GLibDispatchTest, SyncMainFromAQueueRunsOnTheMainThreadAfterEarlierAsyncWork) {
    auto queue = dispatch.serialQueue("local.test.sync");
    std::vector<std::string> mainLog; // touched on the main thread only
    std::atomic<bool> finished{false};
    int answer = 0;
    int seenByQueue = 0;
    std::string caught;
    queue->async([&] {
        dispatch.async([&] { mainLog.push_back("async"); });
        // Blocks the queue's thread until the main loop has run the task. The async task was
        // posted first, so the log must show it first.
        dispatch.syncMain([&] {
            mainLog.push_back(dispatch.isMainThread() ? "sync on main" : "sync elsewhere");
            answer = 42;
        });
        // No lock is needed: syncMain returns only after the main thread has written answer.
        seenByQueue = answer;
        try {
            // An exception thrown on the main thread has to come back out of syncMain on the
            // calling thread, where it can be caught.
            dispatch.syncMain([] { throw std::runtime_error("refused"); });
        } catch (const std::runtime_error& error) {
            caught = error.what();
        }
        // Set last, so when the main thread sees it both hops are over and the loop is no longer
        // needed to answer them.
        finished = true;
    });
    ASSERT_TRUE(runUntil([&] { return finished.load(); }));
    queue.reset();
    EXPECT_EQ(mainLog, (std::vector<std::string>{"async", "sync on main"}));
    EXPECT_EQ(seenByQueue, 42);
    EXPECT_EQ(caught, "refused");
}

TEST_F(GLibDispatchTest, SyncMainOnTheMainThreadRunsInline) {
    bool ran = false;
    // The loop is not running here, so a version that posted the task and waited for it would
    // hang.
    dispatch.syncMain([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST_F(GLibDispatchTest, SerialQueueRunsTasksInOrderOnOneNamedThread) {
    auto queue = dispatch.serialQueue("local.mirelight.media");
    EXPECT_EQ(queue->label(), "local.mirelight.media");
    constexpr int count = 300;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::string name;
    queue->async([&] { name = currentThreadName(); });
    std::thread other([&] {
        for (int i = 0; i < count; ++i) {
            queue->async([&, i] {
                order.push_back(i);
                threads.push_back(std::this_thread::get_id());
            });
        }
    });
    // The poster uses queue, so it must end before the queue is released.
    other.join();
    queue.reset(); // drains and joins, so everything above has run

    // The full label is too long for a thread name; without its first part, mirelight.media is
    // exactly 15 bytes and fits.
    EXPECT_EQ(name, "mirelight.media");
    ASSERT_EQ(order.size(), static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(order[static_cast<size_t>(i)], i);
    for (const auto& thread : threads) {
        ASSERT_EQ(thread, threads.front());
        ASSERT_NE(thread, std::this_thread::get_id());
    }
}

TEST_F(GLibDispatchTest, QueueTimerRepeatsOnTheQueuesThreadBesideItsTasksUntilCancelled) {
    auto queue = dispatch.serialQueue("local.test.timer");
    std::thread::id queueThread;
    queue->async([&] { queueThread = std::this_thread::get_id(); });
    // Guards runs, which the timer appends to on the queue's thread while the main thread asks for
    // its size.
    std::mutex mutex;
    std::vector<std::thread::id> runs;
    const auto start = std::chrono::steady_clock::now();
    ScheduledHandle timer = queue->every(Seconds(0.02), [&] {
        std::lock_guard lock(mutex);
        runs.push_back(std::this_thread::get_id());
    });
    const auto count = [&] {
        std::lock_guard lock(mutex);
        return runs.size();
    };
    // Plain tasks still run between the timer's runs.
    std::atomic<bool> taskRan{false};
    queue->async([&] { taskRan = true; });
    ASSERT_TRUE(runUntil([&] { return count() >= 3 && taskRan; }));
    // Three intervals of 0.02 s make 0.06 s; the bound leaves 10 ms of slack.
    EXPECT_GE(secondsSince(start), 0.05); // three runs, each an interval after the last
    timer.reset();
    // Counted after the reset, so a run that was under way during the cancellation is not taken
    // for a late one.
    const size_t stopped = count();
    runFor(0.1);
    EXPECT_EQ(count(), stopped);
    // Releasing the queue waits for its thread, so queueThread and runs can be read below without
    // the lock.
    queue.reset();
    for (const auto& thread : runs)
        EXPECT_EQ(thread, queueThread);
}

TEST_F(GLibDispatchTest, QueueTimerCancelledFromItsOwnRunOrAfterTheQueueEnds) {
    auto queue = dispatch.serialQueue("local.test.timer");
    std::atomic<int> runs{0};
    std::atomic<bool> cancelled{false};
    ScheduledHandle timer;
    std::mutex handleMutex;
    {
        // The first run may start on the queue's thread before the assignment to timer is done.
        // Holding the lock across every() makes that run wait until timer holds its handle.
        std::lock_guard lock(handleMutex);
        timer = queue->every(Seconds(0.005), [&] {
            std::lock_guard inner(handleMutex);
            if (++runs == 2) {
                // Cancels the timer from its own run, on the queue's thread; the reset must not
                // wait for the run that is calling it.
                timer.reset();
                cancelled = true;
            }
        });
    }
    ASSERT_TRUE(runUntil([&] { return cancelled.load(); }));
    // Room for ten more periods of 5 ms, so a timer that survived its cancellation would push runs
    // past 2.
    runFor(0.05);
    EXPECT_EQ(runs, 2);

    // A handle that outlives its queue is destroyed harmlessly.
    ScheduledHandle late = queue->every(Seconds(10), [] {});
    queue.reset();
    late.reset();
}

TEST(GLibDispatch, ThreadNamesKeepTheDistinctiveEndOfTheLabel) {
    struct Case {
        const char* label;
        const char* name;
    };
    // Leading parts go until the rest fits in 15 bytes: mirelight.menu-bar has 18, so menu-bar is
    // left, and noctavel.youtube has 16, so youtube is left. A last part that is still too long is
    // cut at its end, and a label that fits stays whole, even with a dot at its end.
    const Case cases[] = {
        {"local.mirelight.media", "mirelight.media"},
        {"local.mirelight.menu-bar", "menu-bar"},
        {"local.mirelight.full-screen", "full-screen"},
        {"local.noctavel.youtube", "youtube"},
        {"short", "short"},
        {"exactly15bytes.", "exactly15bytes."},
        {"a.labelwithoutanydotsthatistoolong", "labelwithoutany"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GLibDispatch::threadName(c.label), c.name) << c.label;
}

TEST_F(GLibDispatchTest, SerialQueuesAreDistinctThreads) {
    // Both queues exist before either is released, because the id of an ended thread may be given
    // to a new one.
    auto first = dispatch.serialQueue("local.test.first");
    auto second = dispatch.serialQueue("local.test.second");
    std::thread::id firstThread, secondThread;
    first->async([&] { firstThread = std::this_thread::get_id(); });
    second->async([&] { secondThread = std::this_thread::get_id(); });
    first.reset();
    second.reset();
    EXPECT_NE(firstThread, secondThread);
}

TEST_F(GLibDispatchTest, ReleasingAQueueStillRunsTheTasksAlreadyPosted) {
    auto queue = dispatch.serialQueue("local.test.drain");
    std::atomic<int> ran{0};
    // Keeps the thread busy so that the ten increments are still waiting when the queue is
    // released.
    queue->async([] { std::this_thread::sleep_for(20ms); });
    for (int i = 0; i < 10; ++i)
        queue->async([&] { ++ran; });
    queue.reset();
    EXPECT_EQ(ran.load(), 10);
}

// A task stuck in a read of a pipe nobody writes to stands for a read of a file that never
// returns: releasing an abandoning queue must neither wait for it nor run what was queued after it.
TEST_F(GLibDispatchTest, ReleasingAnAbandoningQueueLeavesAStuckTaskAndDropsTheRest) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    auto queue = dispatch.serialQueue("local.test.abandon", platform::QueueEnd::abandon);
    std::promise<void> reading;
    // These flags are shared, not captured by reference, because the abandoned thread may outlive
    // this test's stack frame. The promise can be a reference, as the test waits for it before
    // going on.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    auto later = std::make_shared<std::atomic<bool>>(false);
    queue->async([&reading, readEnd = pipeEnds[0], finished] {
        reading.set_value();
        char byte;
        // A signal can interrupt the read with EINTR; that is not the awaited byte, so the read
        // starts again.
        while (::read(readEnd, &byte, 1) < 0 && errno == EINTR) {
        }
        *finished = true;
    });
    queue->async([later] { *later = true; });
    // The task must be running before the release; one that had not started could be dropped with
    // the rest, and nothing would be stuck.
    reading.get_future().wait();
    const auto start = std::chrono::steady_clock::now();
    queue.reset();
    EXPECT_LT(secondsSince(start), 3.0) << "the release waited for the stuck read";
    EXPECT_FALSE(finished->load());
    // The read returns at last: the left thread ends by itself and runs nothing queued later.
    ASSERT_EQ(::write(pipeEnds[1], "x", 1), 1);
    EXPECT_TRUE(runUntil([&] { return finished->load(); }));
    // Gives the left thread time to pick up the queued task by mistake before the flag is checked.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(later->load());
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

TEST_F(GLibDispatchTest, AnAbandoningQueueStillWaitsForATaskAboutToFinish) {
    auto queue = dispatch.serialQueue("local.test.brief", platform::QueueEnd::abandon);
    std::promise<void> started;
    std::atomic<bool> finished{false};
    queue->async([&] {
        started.set_value();
        std::this_thread::sleep_for(50ms);
        finished = true;
    });
    // Ensures that the release meets a task already in progress, with about 50 ms left to sleep.
    started.get_future().wait();
    queue.reset();
    EXPECT_TRUE(finished.load()) << "a short task was left running";
}

TEST_F(GLibDispatchTest, QueueReleasedByItsOwnTaskFinishesItsWorkWithoutDeadlock) {
    auto queue = dispatch.serialQueue("local.test.self");
    // The owning pointer moves into a task below, so later posts go through this plain one, which
    // is valid only while the queue lives.
    SerialQueue* raw = queue.get();
    std::promise<void> posted;
    std::promise<void> lastRan;
    std::atomic<bool> releasedOnItsThread{false};
    // Holds the queue's thread until all tasks are posted. Otherwise the next task could release
    // the queue before raw is used for the last time.
    raw->async([future = posted.get_future().share()] { future.wait(); });
    // From here on the queue itself holds the only reference, inside this task.
    raw->async([held = std::move(queue), &releasedOnItsThread]() mutable {
        // Drops the last reference on the queue's own thread, which cannot join itself. The task
        // posted after this one must still run.
        held.reset();
        releasedOnItsThread = true;
    });
    raw->async([&] { lastRan.set_value(); });
    posted.set_value();
    // The time limit turns a deadlock into a failed check instead of a test that hangs.
    EXPECT_EQ(lastRan.get_future().wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(releasedOnItsThread.load());
}

TEST_F(GLibDispatchTest, ReleasingAQueueWhileItWaitsForTheMainThreadDoesNotDeadlock) {
    auto queue = dispatch.serialQueue("local.test.join");
    std::promise<void> started;
    bool answeredOnMain = false;
    queue->async([&] {
        started.set_value();
        std::this_thread::sleep_for(10ms); // let the main thread reach the destructor first
        dispatch.syncMain([&] { answeredOnMain = dispatch.isMainThread(); });
    });
    started.get_future().wait();
    queue.reset(); // the main loop is not running: the destructor must answer the hop itself
    EXPECT_TRUE(answeredOnMain);
}

TEST_F(GLibDispatchTest, ThrowingTasksAreReportedAndWorkGoesOn) {
    auto queue = dispatch.serialQueue("local.test.throws");
    std::atomic<int> afterwards{0};
    testing::internal::CaptureStderr();
    dispatch.async([] { throw std::runtime_error("main task broke"); });
    dispatch.async([&] { ++afterwards; });
    auto timer = dispatch.after(Seconds(0), [] { throw std::logic_error("timer broke"); });
    auto later = dispatch.after(Seconds(0.005), [&] { ++afterwards; });
    // An int is no std::exception and has no message, so the report can name only the queue's
    // label.
    queue->async([] { throw 7; });
    queue->async([&] { ++afterwards; });
    // Waits for the queue's two tasks, so one of the three increments is already made; the other
    // two need the main loop below.
    queue.reset();
    const bool done = runUntil([&] { return afterwards == 3; });
    // Fetched before the assertion, so that the capture of stderr ends even when the test stops
    // there.
    const std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(done);
    EXPECT_NE(errors.find("main task broke"), std::string::npos) << errors;
    EXPECT_NE(errors.find("timer broke"), std::string::npos) << errors;
    EXPECT_NE(errors.find("local.test.throws failed with an unknown exception"), std::string::npos)
        << errors;
}

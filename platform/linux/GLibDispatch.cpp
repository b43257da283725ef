#include "platform/linux/GLibDispatch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <glib.h>
#include <map>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

namespace platform::linux_impl {

namespace {

// Tasks come from all over the program; one that throws must not take GLib or a queue thread
// down with it.
void runReporting(const Task& task, const std::string& where) {
    try {
        task();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "noctavel: a task on %s failed: %s\n", where.c_str(), error.what());
    } catch (...) {
        std::fprintf(stderr, "noctavel: a task on %s failed with an unknown exception\n",
                     where.c_str());
    }
}

// A syncMain() caller waiting for the main thread.
struct SyncCall {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::exception_ptr error;

    void complete(std::exception_ptr thrown) {
        {
            std::lock_guard lock(mutex);
            done = true;
            error = std::move(thrown);
        }
        finished.notify_all();
    }
};

struct Entry {
    Task task;
    std::shared_ptr<SyncCall> sync; // set for a syncMain() request
};

void run(Entry& entry) {
    if (!entry.sync) {
        runReporting(entry.task, "the main queue");
        return;
    }
    std::exception_ptr thrown;
    try {
        entry.task();
    } catch (...) {
        thrown = std::current_exception();
    }
    entry.sync->complete(std::move(thrown));
}

guint milliseconds(Seconds duration, guint minimum) {
    const double ms = std::round(duration.count() * 1000.0);
    if (!(ms > minimum)) // also catches NaN
        return minimum;
    return ms >= static_cast<double>(G_MAXUINT) ? G_MAXUINT : static_cast<guint>(ms);
}

struct TimerTask {
    Task task;
    bool repeats;
};

gboolean fireTimer(gpointer data) {
    // GLib keeps the callback data alive until this returns, even when the task destroys its
    // own handle.
    auto* timer = static_cast<TimerTask*>(data);
    const bool repeats = timer->repeats;
    runReporting(timer->task, "a main-queue timer");
    return repeats ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

void deleteTimerTask(gpointer data) {
    std::unique_ptr<TimerTask> owned(static_cast<TimerTask*>(data)); // the GLib source owned it
}

class GLibTimer : public ScheduledWork {
public:
    GLibTimer(guint ms, Task task, bool repeats) : source_(g_timeout_source_new(ms)) {
        auto timer = std::make_unique<TimerTask>(TimerTask{std::move(task), repeats});
        g_source_set_callback(source_, fireTimer, timer.release(), deleteTimerTask);
        g_source_attach(source_, g_main_context_default());
    }
    ~GLibTimer() override {
        if (!g_source_is_destroyed(source_))
            g_source_destroy(source_);
        g_source_unref(source_);
    }
    GLibTimer(const GLibTimer&) = delete;
    GLibTimer& operator=(const GLibTimer&) = delete;

private:
    GSource* source_;
};

} // namespace

// The main queue's tasks, run one per main-loop iteration by an idle source that exists while
// tasks wait. Serial queues share it so they can hop to the main thread.
class GLibDispatch::MainQueue {
public:
    MainQueue() : context_(g_main_context_ref(g_main_context_default())) {}
    ~MainQueue() { g_main_context_unref(context_); }
    MainQueue(const MainQueue&) = delete;
    MainQueue& operator=(const MainQueue&) = delete;

    bool isMainThread() const { return std::this_thread::get_id() == mainThread_; }

    void post(Entry entry) {
        std::unique_lock lock(mutex_);
        if (closed_) {
            lock.unlock();
            if (entry.sync)
                entry.sync->complete(nullptr);
            return; // the task is destroyed here, outside the lock
        }
        entries_.push_back(std::move(entry));
        if (!source_) {
            source_ = g_idle_source_new();
            g_source_set_priority(source_, G_PRIORITY_DEFAULT);
            g_source_set_callback(source_, runNext, this, nullptr);
            g_source_attach(source_, context_);
            g_source_unref(source_); // the context holds it until it is removed
        }
        const bool sync = entries_.back().sync != nullptr;
        lock.unlock();
        if (sync)
            changed_.notify_all();
    }

    // Drops what has not run and releases waiting syncMain() callers.
    void close() {
        std::deque<Entry> dropped;
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
            dropped.swap(entries_);
            if (source_)
                g_source_destroy(source_);
            source_ = nullptr;
        }
        for (auto& entry : dropped) {
            if (entry.sync)
                entry.sync->complete(nullptr);
        }
    }

    // Main thread only: waits until finished() holds, running the syncMain() requests that
    // arrive meanwhile so a thread waiting for us can finish. finished() must become true only
    // together with a call to notifyChanged().
    template <typename Predicate> void waitAnsweringSyncRequests(Predicate finished) {
        waitAnsweringSyncRequestsUntil(finished, std::nullopt);
    }

    // The same, giving up at the deadline; whether finished() held.
    template <typename Predicate>
    bool
    waitAnsweringSyncRequestsUntil(Predicate finished,
                                   std::optional<std::chrono::steady_clock::time_point> deadline) {
        std::unique_lock lock(mutex_);
        while (true) {
            std::vector<Entry> requests = takeSyncRequests();
            if (!requests.empty()) {
                lock.unlock();
                for (auto& request : requests)
                    run(request);
                lock.lock();
                continue;
            }
            if (finished())
                return true;
            if (!deadline)
                changed_.wait(lock);
            else if (changed_.wait_until(lock, *deadline) == std::cv_status::timeout)
                return finished();
        }
    }

    void notifyChanged() {
        { std::lock_guard lock(mutex_); }
        changed_.notify_all();
    }

private:
    std::vector<Entry> takeSyncRequests() {
        std::vector<Entry> requests;
        for (auto entry = entries_.begin(); entry != entries_.end();) {
            if (entry->sync) {
                requests.push_back(std::move(*entry));
                entry = entries_.erase(entry);
            } else {
                ++entry;
            }
        }
        return requests;
    }

    static gboolean runNext(gpointer data) {
        auto* self = static_cast<MainQueue*>(data);
        Entry entry;
        bool more = false;
        {
            std::lock_guard lock(self->mutex_);
            if (!self->entries_.empty()) {
                entry = std::move(self->entries_.front());
                self->entries_.pop_front();
                more = !self->entries_.empty();
            }
            if (!more)
                self->source_ = nullptr;
        }
        // The task may destroy the dispatch and with it this queue: touch nothing afterwards.
        if (entry.task || entry.sync)
            run(entry);
        return more ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
    }

    GMainContext* context_;
    const std::thread::id mainThread_ = std::this_thread::get_id();
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Entry> entries_;
    GSource* source_ = nullptr; // attached while entries wait
    bool closed_ = false;
};

namespace {

class GLibSerialQueue : public SerialQueue {
public:
    GLibSerialQueue(std::string label, QueueEnd end, std::shared_ptr<GLibDispatch::MainQueue> main)
        : label_(std::move(label)), end_(end), state_(std::make_shared<State>()),
          main_(std::move(main)) {
        thread_ = std::thread(work, state_, main_, label_);
    }

    ~GLibSerialQueue() override {
        std::deque<Task> dropped;
        {
            std::lock_guard lock(state_->mutex);
            state_->stopping = true;
            if (end_ == QueueEnd::abandon)
                dropped.swap(state_->tasks);
        }
        state_->wake.notify_one();
        dropped.clear(); // outside the lock: a task's captures may post work of their own
        if (thread_.get_id() == std::this_thread::get_id()) {
            // Released by one of its own tasks: the thread drains and ends by itself.
            thread_.detach();
            return;
        }
        if (end_ == QueueEnd::abandon) {
            leaveIfStuck();
            return;
        }
        if (main_->isMainThread())
            main_->waitAnsweringSyncRequests([this] { return state_->exited.load(); });
        thread_.join();
    }

    GLibSerialQueue(const GLibSerialQueue&) = delete;
    GLibSerialQueue& operator=(const GLibSerialQueue&) = delete;

    void async(Task task) override {
        {
            std::lock_guard lock(state_->mutex);
            state_->tasks.push_back(std::move(task));
        }
        state_->wake.notify_one();
    }

    ScheduledHandle every(Seconds interval, Task task) override {
        // At least a millisecond apart, as on the main loop.
        const auto step = std::max(std::chrono::duration_cast<Clock::duration>(interval),
                                   Clock::duration(std::chrono::milliseconds(1)));
        int id = 0;
        {
            std::lock_guard lock(state_->mutex);
            id = state_->nextTimer++;
            state_->timers.emplace(
                id, Timer{Clock::now() + step, step, std::make_shared<Task>(std::move(task))});
        }
        state_->wake.notify_one();
        return std::make_unique<TimerHandle>(state_, id);
    }

    const std::string& label() const override { return label_; }

private:
    using Clock = std::chrono::steady_clock;

    struct Timer {
        Clock::time_point due;
        Clock::duration interval;
        std::shared_ptr<Task> task; // shared, so a run outlives a cancel made meanwhile
    };

    // The task running may be stuck in a read that never returns: it gets a moment to finish,
    // then the thread is left to end on its own (or with the process).
    void leaveIfStuck() {
        const auto deadline = std::chrono::steady_clock::now() + abandonWait;
        const auto exited = [this] { return state_->exited.load(); };
        bool finished = false;
        if (main_->isMainThread()) {
            finished = main_->waitAnsweringSyncRequestsUntil(exited, deadline);
        } else {
            std::unique_lock lock(state_->mutex);
            finished = state_->ended.wait_until(lock, deadline, exited);
        }
        if (finished)
            thread_.join();
        else
            thread_.detach();
    }

    static constexpr std::chrono::milliseconds abandonWait{500};

    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<Task> tasks;
        std::map<int, Timer> timers;
        int nextTimer = 1;
        bool stopping = false;
        std::atomic<bool> exited{false};
        std::condition_variable ended;

        // The timer due first; end() when there is none. Called with the mutex held.
        std::map<int, Timer>::iterator nextDue() {
            return std::ranges::min_element(timers, {},
                                            [](const auto& entry) { return entry.second.due; });
        }

        // The task of a timer that is due, rescheduled for its next run; null when none is.
        // Called with the mutex held.
        std::shared_ptr<Task> takeDueTimer() {
            const auto next = nextDue();
            if (next == timers.end() || next->second.due > Clock::now())
                return nullptr;
            Timer& timer = next->second;
            // A run that came late does not make the next ones catch up.
            timer.due = std::max(timer.due + timer.interval, Clock::now());
            return timer.task;
        }
    };

    class TimerHandle : public ScheduledWork {
    public:
        TimerHandle(std::weak_ptr<State> state, int id) : state_(std::move(state)), id_(id) {}
        ~TimerHandle() override {
            if (const auto state = state_.lock()) {
                std::lock_guard lock(state->mutex);
                state->timers.erase(id_);
            }
        }

    private:
        std::weak_ptr<State> state_;
        int id_;
    };

    static void work(std::shared_ptr<State> state, std::shared_ptr<GLibDispatch::MainQueue> main,
                     std::string label) {
        pthread_setname_np(pthread_self(), GLibDispatch::threadName(label).c_str());
        const std::string where = "queue " + label;
        while (true) {
            Task task;
            std::shared_ptr<Task> timed;
            {
                std::unique_lock lock(state->mutex);
                const auto ready = [&] {
                    return !state->tasks.empty() || state->stopping ||
                           (timed = state->takeDueTimer()) != nullptr;
                };
                while (!ready()) {
                    const auto next = state->nextDue();
                    if (next == state->timers.end()) {
                        state->wake.wait(lock);
                    } else {
                        // A copy: the timer may be cancelled while this waits without the lock.
                        const Clock::time_point due = next->second.due;
                        state->wake.wait_until(lock, due);
                    }
                }
                if (!timed) {
                    if (state->tasks.empty())
                        break;
                    task = std::move(state->tasks.front());
                    state->tasks.pop_front();
                }
            }
            runReporting(timed ? *timed : task, where);
        }
        {
            std::lock_guard lock(state->mutex);
            state->exited = true;
        }
        state->ended.notify_all();
        main->notifyChanged();
    }

    std::string label_;
    QueueEnd end_;
    std::shared_ptr<State> state_;
    std::shared_ptr<GLibDispatch::MainQueue> main_;
    std::thread thread_;
};

} // namespace

GLibDispatch::GLibDispatch() : main_(std::make_shared<MainQueue>()) {}

GLibDispatch::~GLibDispatch() {
    main_->close();
}

void GLibDispatch::async(Task task) {
    main_->post(Entry{std::move(task), nullptr});
}

void GLibDispatch::syncMain(Task task) {
    if (main_->isMainThread()) {
        task();
        return;
    }
    auto call = std::make_shared<SyncCall>();
    main_->post(Entry{std::move(task), call});
    std::exception_ptr error;
    {
        std::unique_lock lock(call->mutex);
        call->finished.wait(lock, [&] { return call->done; });
        error = std::move(call->error); // the main thread may drop its reference at any time
    }
    if (error)
        std::rethrow_exception(error);
}

ScheduledHandle GLibDispatch::after(Seconds delay, Task task) {
    return std::make_unique<GLibTimer>(milliseconds(delay, 0), std::move(task), false);
}

ScheduledHandle GLibDispatch::every(Seconds interval, Task task) {
    // A zero interval would spin the main loop.
    return std::make_unique<GLibTimer>(milliseconds(interval, 1), std::move(task), true);
}

std::shared_ptr<SerialQueue> GLibDispatch::serialQueue(const std::string& label, QueueEnd end) {
    return std::make_shared<GLibSerialQueue>(label, end, main_);
}

bool GLibDispatch::isMainThread() {
    return main_->isMainThread();
}

std::string GLibDispatch::threadName(const std::string& label) {
    constexpr size_t limit = 15;
    std::string name = label;
    while (name.size() > limit) {
        const auto dot = name.find('.');
        if (dot == std::string::npos || dot + 1 == name.size())
            break;
        name.erase(0, dot + 1);
    }
    if (name.size() > limit)
        name.resize(limit);
    return name;
}

} // namespace platform::linux_impl

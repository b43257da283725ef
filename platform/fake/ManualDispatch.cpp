/*
 * Simulates a main queue, serial queues and timers on one thread, driven by a fake clock. Both
 * async() methods only append; runOneTask() prefers main tasks, then takes from the earliest-made
 * queue that has work, and advance() alternates that draining with the timers that fall due.
 * isMainThread() answers from runningSerialTask_, so the flag has to be right before a task
 * starts. Queues and timer handles watch alive_ through a weak pointer, because they can outlive
 * the dispatcher they refer to.
 */
#include "platform/fake/ManualDispatch.h"

#include <limits>

namespace platform::fake {

class ManualDispatch::Queue : public SerialQueue {
public:
    Queue(ManualDispatch& owner, std::string label, QueueEnd end)
        : end(end), owner_(owner), alive_(owner.alive_), label_(std::move(label)) {}
    void async(Task task) override { tasks.push_back(std::move(task)); }
    ScheduledHandle every(Seconds interval, Task task) override {
        // owner_ dangles once the dispatcher is gone, so the token is checked before owner_ is
        // used; the caller then gets a null handle.
        if (alive_.expired())
            return nullptr;
        return owner_.repeat(interval, std::move(task), true);
    }
    const std::string& label() const override { return label_; }

    std::deque<Task> tasks;
    const QueueEnd end;

private:
    ManualDispatch& owner_;
    std::weak_ptr<bool> alive_;
    std::string label_;
};

class ManualDispatch::Handle : public ScheduledWork {
public:
    Handle(ManualDispatch& owner, int id) : owner_(owner), alive_(owner.alive_), id_(id) {}
    ~Handle() override {
        // Dropping the handle cancels its timer. For a one-shot timer that already fired the erase
        // finds nothing, as ids are not reused.
        if (auto alive = alive_.lock())
            owner_.cancel(id_);
    }

private:
    ManualDispatch& owner_;
    std::weak_ptr<bool> alive_;
    int id_;
};

ManualDispatch::ManualDispatch(FakeClock& clock)
    : clock_(clock), alive_(std::make_shared<bool>(true)) {}

ManualDispatch::~ManualDispatch() = default;

void ManualDispatch::async(Task task) {
    main_.push_back(std::move(task));
}

void ManualDispatch::syncMain(Task task) {
    // Saved so that a serial task calling syncMain() sees isMainThread() true inside the inner
    // task and false again afterwards. The inner task runs at once, ahead of anything waiting in
    // main_.
    bool wasSerial = runningSerialTask_;
    runningSerialTask_ = false;
    task();
    runningSerialTask_ = wasSerial;
}

ScheduledHandle ManualDispatch::after(Seconds delay, Task task) {
    int id = nextTimerId_++;
    timers_[id] = Timer{clock_.mediaTime() + delay.count(), 0.0, std::move(task)};
    return std::make_unique<Handle>(*this, id);
}

ScheduledHandle ManualDispatch::every(Seconds interval, Task task) {
    return repeat(interval, std::move(task), false);
}

ScheduledHandle ManualDispatch::repeat(Seconds interval, Task task, bool onSerialQueue) {
    // As on the real main loop, a repeating timer waits at least a millisecond between runs;
    // a zero interval would otherwise make advance() loop forever.
    const double step = interval.count() >= 0.001 ? interval.count() : 0.001;
    int id = nextTimerId_++;
    timers_[id] = Timer{clock_.mediaTime() + step, step, std::move(task), onSerialQueue};
    return std::make_unique<Handle>(*this, id);
}

std::shared_ptr<SerialQueue> ManualDispatch::serialQueue(const std::string& label, QueueEnd end) {
    auto queue = std::make_shared<Queue>(*this, label, end);
    queues_.push_back(queue);
    return queue;
}

std::optional<QueueEnd> ManualDispatch::queueEnd(const std::string& label) const {
    for (const auto& queue : queues_)
        if (queue->label() == label)
            return queue->end;
    return std::nullopt;
}

bool ManualDispatch::runOneTask() {
    if (!main_.empty()) {
        // The task leaves the deque before it runs, because it may append to that same deque.
        Task task = std::move(main_.front());
        main_.pop_front();
        ++mainThreadRuns_;
        task();
        return true;
    }
    for (auto& queue : queues_) {
        if (queue->tasks.empty())
            continue;
        Task task = std::move(queue->tasks.front());
        queue->tasks.pop_front();
        runningSerialTask_ = true;
        task();
        runningSerialTask_ = false;
        // Returning after a single task matters: the task may have called serialQueue(), which can
        // reallocate queues_ and invalidate this loop. It also lets main tasks it queued go before
        // the next serial one.
        return true;
    }
    return false;
}

int ManualDispatch::runUntilIdle() {
    int ran = 0;
    while (runOneTask())
        ++ran;
    return ran;
}

void ManualDispatch::advance(double seconds) {
    const double end = clock_.mediaTime() + seconds;
    // Work already queued runs before the clock moves, so timers it starts count from the old time
    // and can still fire within this advance.
    runUntilIdle();
    while (true) {
        int nextId = 0;
        double nextDue = std::numeric_limits<double>::infinity();
        for (const auto& [id, timer] : timers_) {
            // The strict comparison over ascending ids makes timers due at the same moment fire in
            // the order they were made. Ids start at 1, so 0 means no timer was found.
            if (timer.due < nextDue) {
                nextDue = timer.due;
                nextId = id;
            }
        }
        if (nextId == 0 || nextDue > end)
            break;
        if (nextDue > clock_.mediaTime())
            clock_.advance(nextDue - clock_.mediaTime());
        // Copied, not referenced: a one-shot entry is erased below, and a repeating task may drop
        // its own handle, which erases the timer while it runs.
        Task task = timers_[nextId].task;
        const bool onSerialQueue = timers_[nextId].onSerialQueue;
        if (timers_[nextId].interval > 0)
            timers_[nextId].due += timers_[nextId].interval;
        else
            timers_.erase(nextId);
        runningSerialTask_ = onSerialQueue;
        if (!onSerialQueue) {
            ++mainThreadRuns_;
            if (clock_.mediaTime() != lastMainTimerAt_)
                ++mainTimerWakeUps_;
            lastMainTimerAt_ = clock_.mediaTime();
        }
        task();
        runningSerialTask_ = false;
        runUntilIdle();
    }
    if (end > clock_.mediaTime())
        clock_.advance(end - clock_.mediaTime());
}

} // namespace platform::fake

#pragma once

#include "platform/Dispatch.h"
#include "platform/fake/FakeClock.h"

#include <deque>
#include <map>
#include <optional>
#include <vector>

namespace platform::fake {

// Runs every queue on the test's thread, only when the test asks: runUntilIdle() drains the
// main queue and the serial queues, advance() moves the clock and fires the timers due.
class ManualDispatch : public Dispatch {
public:
    explicit ManualDispatch(FakeClock& clock);
    ~ManualDispatch() override;

    void async(Task task) override;
    void syncMain(Task task) override;
    ScheduledHandle after(Seconds delay, Task task) override;
    ScheduledHandle every(Seconds interval, Task task) override;
    using Dispatch::serialQueue;
    std::shared_ptr<SerialQueue> serialQueue(const std::string& label, QueueEnd end) override;
    bool isMainThread() override { return !runningSerialTask_; }

    // Runs queued tasks (including ones they queue) until nothing is left; returns how many ran.
    int runUntilIdle();
    // Advances the clock step by step through each timer that falls due, running it and then
    // everything it queued.
    void advance(double seconds);
    size_t pendingTimers() const { return timers_.size(); }
    // How many tasks and timers the main thread ran so far.
    int mainThreadRuns() const { return mainThreadRuns_; }
    // How many times main-thread timers woke it: timers due at the same moment wake it once.
    int mainTimerWakeUps() const { return mainTimerWakeUps_; }
    size_t pendingMainTasks() const { return main_.size(); }
    // How the queue made with this label ends when released; absent when none was made.
    std::optional<QueueEnd> queueEnd(const std::string& label) const;

private:
    class Queue;
    class Handle;
    struct Timer {
        double due;
        double interval; // 0 for a one-shot timer
        Task task;
        bool onSerialQueue = false;
    };

    bool runOneTask();
    ScheduledHandle repeat(Seconds interval, Task task, bool onSerialQueue);
    void cancel(int id) { timers_.erase(id); }

    FakeClock& clock_;
    std::deque<Task> main_;
    std::vector<std::shared_ptr<Queue>> queues_;
    std::map<int, Timer> timers_;
    int nextTimerId_ = 1;
    bool runningSerialTask_ = false;
    int mainThreadRuns_ = 0;
    int mainTimerWakeUps_ = 0;
    double lastMainTimerAt_ = -1;
    std::shared_ptr<bool> alive_;
};

} // namespace platform::fake

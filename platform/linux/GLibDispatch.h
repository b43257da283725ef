#pragma once

#include "platform/Dispatch.h"

#include <memory>
#include <string>

namespace platform::linux_impl {

// The main queue is GLib's default main context: its tasks run when the thread that created
// this dispatch runs the main loop. Serial queues are one thread each.
//
// - async() never runs the task inline; main-queue tasks run in the order they were posted.
// - after()/every() are GLib timeouts (millisecond precision) on the default context; destroying
//   the handle on the main thread removes the timer at any time, also from inside its own task.
// - syncMain() from another thread waits until the main loop has run the task and rethrows what
//   the task threw. Like a synchronous hop to the main queue on any platform, it deadlocks when
//   nothing runs the main loop. The one exception: while the main thread waits for a serial
//   queue to finish (the queue's destructor), it answers syncMain() requests itself.
// - A serial queue runs its tasks in order on its own thread, named after the label. Releasing
//   the last reference drains the queue: tasks already posted still run, then the thread ends.
//   The destructor waits for that, unless it runs on the queue's own thread, in which case the
//   thread finishes on its own (detached). An abandoning queue (QueueEnd::abandon) drops the
//   tasks not yet started instead, waits at most half a second for the one running, and else
//   leaves its thread to finish on its own.
// - Destroying the dispatch drops main-queue tasks that have not run yet and releases syncMain()
//   callers still waiting, without running their tasks.
// - An exception thrown by a task is reported on standard error; it never reaches GLib.
class GLibDispatch : public Dispatch {
public:
    // The calling thread becomes the main thread.
    GLibDispatch();
    ~GLibDispatch() override;
    GLibDispatch(const GLibDispatch&) = delete;
    GLibDispatch& operator=(const GLibDispatch&) = delete;

    void async(Task task) override;
    void syncMain(Task task) override;
    ScheduledHandle after(Seconds delay, Task task) override;
    ScheduledHandle every(Seconds interval, Task task) override;
    using Dispatch::serialQueue;
    std::shared_ptr<SerialQueue> serialQueue(const std::string& label, QueueEnd end) override;
    bool isMainThread() override;

    // The thread name a queue with this label gets: the kernel keeps 15 bytes, so leading
    // dot-separated parts are dropped until it fits ("local.mirelight.menu-bar" → "menu-bar").
    static std::string threadName(const std::string& label);

    class MainQueue;

private:
    std::shared_ptr<MainQueue> main_;
};

} // namespace platform::linux_impl

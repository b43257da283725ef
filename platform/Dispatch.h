#pragma once

#include "platform/Clock.h"

#include <functional>
#include <memory>
#include <string>

namespace platform {

using Task = std::function<void()>;

// Work scheduled for later; destroying the handle cancels whatever has not run yet. Destroy it
// on the main thread; doing so from inside the scheduled task itself is fine.
class ScheduledWork {
public:
    virtual ~ScheduledWork() = default;
};
using ScheduledHandle = std::unique_ptr<ScheduledWork>;

// A queue that runs its tasks one after another, in order, on a thread of its own. Releasing
// the last reference still runs the tasks already posted, then ends the queue.
class SerialQueue {
public:
    virtual ~SerialQueue() = default;
    virtual void async(Task task) = 0;
    // Runs the task on this queue every interval until the handle is destroyed, without waking
    // the main thread. Destroying the handle while the task runs lets that run finish.
    virtual ScheduledHandle every(Seconds interval, Task task) = 0;
    virtual const std::string& label() const = 0;
};

// What releasing the last reference to a serial queue does with the work still in it.
enum class QueueEnd {
    // Tasks already posted still run, and the release waits for them.
    drain,
    // Tasks not yet started are dropped, and the release waits only briefly for the one
    // running: for reads of files other programs named, which may stall for good.
    abandon,
};

// The main queue (the thread that runs the event loop) and the serial background queues.
class Dispatch {
public:
    virtual ~Dispatch() = default;
    // Runs the task on the main queue later, never inline.
    virtual void async(Task task) = 0;
    // Runs the task on the main queue and waits for it; inline when already on the main thread.
    virtual void syncMain(Task task) = 0;
    // Runs the task once on the main queue after the delay.
    virtual ScheduledHandle after(Seconds delay, Task task) = 0;
    // Runs the task on the main queue every interval until the handle is destroyed.
    virtual ScheduledHandle every(Seconds interval, Task task) = 0;
    std::shared_ptr<SerialQueue> serialQueue(const std::string& label) {
        return serialQueue(label, QueueEnd::drain);
    }
    virtual std::shared_ptr<SerialQueue> serialQueue(const std::string& label, QueueEnd end) = 0;
    virtual bool isMainThread() = 0;
};

} // namespace platform

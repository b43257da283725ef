#pragma once

#include "platform/Subscription.h"

#include <functional>
#include <map>
#include <memory>

namespace platform::linux_impl {

// Observers of one platform source. A callback may end its own or another subscription, or
// add one, while the list notifies: a callback whose subscription has ended is not called. A
// subscription may outlive the list; ending it then does nothing. Main thread only.
class CallbackList {
public:
    CallbackList();
    CallbackList(const CallbackList&) = delete;
    CallbackList& operator=(const CallbackList&) = delete;

    Subscription add(std::function<void()> callback);
    void notify();
    bool empty() const { return entries_->empty(); }

private:
    using Entries = std::map<int, std::shared_ptr<std::function<void()>>>;
    class Token;

    std::shared_ptr<Entries> entries_;
    int nextId_ = 0;
};

} // namespace platform::linux_impl

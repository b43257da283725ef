#pragma once

#include <memory>

namespace platform {

// A registration with a platform source (an observer, a monitor). Destroying the handle ends
// it; after that the callback is never called again. Destroy it on the main thread.
class SubscriptionToken {
public:
    virtual ~SubscriptionToken() = default;
};
using Subscription = std::unique_ptr<SubscriptionToken>;

} // namespace platform

#pragma once

#include "platform/Subscription.h"

#include <functional>

namespace platform {

// Whether the user's session is locked (the screen locker is up). Main thread.
class SessionLock {
public:
    virtual ~SessionLock() = default;
    // As far as known now; false when no source can tell.
    virtual bool locked() = 0;
    // Called on the main thread when the session becomes locked (true) or unlocked (false).
    virtual Subscription observe(std::function<void(bool locked)> changed) = 0;
};

} // namespace platform

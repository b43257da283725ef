#pragma once

#include "platform/Subscription.h"

#include <functional>

namespace platform {

// The system's word that memory runs short, so whatever keeps things only to be quicker can
// let go of them. Main thread.
class MemoryPressure {
public:
    virtual ~MemoryPressure() = default;
    // Called on the main thread each time the system warns that memory is low. A system that
    // never warns simply never calls it.
    virtual Subscription observe(std::function<void()> warned) = 0;
};

} // namespace platform

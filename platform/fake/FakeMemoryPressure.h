#pragma once

#include "platform/MemoryPressure.h"
#include "platform/Observers.h"

namespace platform::fake {

// Memory pressure the test warns of by hand.
class FakeMemoryPressure : public MemoryPressure {
public:
    Subscription observe(std::function<void()> warned) override {
        return observers.add(std::move(warned));
    }
    void warn() { observers.call(); }

    Observers<> observers;
};

} // namespace platform::fake

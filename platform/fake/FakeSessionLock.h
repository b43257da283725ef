/*
 * Holds the lock state and reports every set() to observers, including one that repeats the
 * current state.
 */
#pragma once

#include "platform/Observers.h"
#include "platform/SessionLock.h"

namespace platform::fake {

// A session the test locks and unlocks.
class FakeSessionLock : public SessionLock {
public:
    bool locked() override { return locked_; }
    Subscription observe(std::function<void(bool)> changed) override {
        return observers.add(std::move(changed));
    }
    void set(bool locked) {
        // Stored before the call so that an observer reading locked() sees the new state.
        locked_ = locked;
        observers.call(locked);
    }

    Observers<bool> observers;

private:
    bool locked_ = false;
};

} // namespace platform::fake

#pragma once

#include "platform/SessionLock.h"
#include "platform/fake/ObserverList.h"

namespace platform::fake {

// A session the test locks and unlocks.
class FakeSessionLock : public SessionLock {
public:
    bool locked() override { return locked_; }
    Subscription observe(std::function<void(bool)> changed) override {
        return observers.add(std::move(changed));
    }
    void set(bool locked) {
        locked_ = locked;
        observers.post(locked);
    }

    ObserverList<bool> observers;

private:
    bool locked_ = false;
};

} // namespace platform::fake

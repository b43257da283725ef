#pragma once

#include "platform/LoginItem.h"
#include "platform/Observers.h"

namespace platform::fake {

// An in-memory login item: registering enables it, unregistering removes it, unless the test
// scripted a failure (which leaves the status as it is).
class FakeLoginItem : public LoginItem {
public:
    LoginItemStatus status() override {
        ++statusReads;
        return current;
    }
    Subscription observeStatus(std::function<void()> changed) override {
        return changes.add(std::move(changed));
    }
    std::optional<std::string> registerItem() override {
        ++registrations;
        if (failure)
            return failure;
        current = LoginItemStatus::enabled;
        return std::nullopt;
    }
    std::optional<std::string> unregisterItem() override {
        ++unregistrations;
        if (failure)
            return failure;
        current = LoginItemStatus::notRegistered;
        return std::nullopt;
    }
    void openSettings() override { ++settingsOpened; }

    LoginItemStatus current = LoginItemStatus::notRegistered;
    std::optional<std::string> failure;
    int registrations = 0;
    int unregistrations = 0;
    int settingsOpened = 0;
    int statusReads = 0;
    Observers<> changes; // call() as the desktop's settings would after a change
};

} // namespace platform::fake

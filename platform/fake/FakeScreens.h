#pragma once

#include "platform/Observers.h"
#include "platform/Screens.h"

namespace platform::fake {

// Scripted displays; changed() tells observers as a display change would.
class FakeScreens : public Screens {
public:
    std::vector<Screen> screens() override { return list; }
    std::optional<Screen> mainScreen() override {
        if (main)
            return main;
        if (list.empty())
            return std::nullopt;
        return list.front();
    }
    Subscription observeChanges(std::function<void()> changed) override {
        return observers.add(std::move(changed));
    }
    void changed() { observers.call(); }

    std::vector<Screen> list;
    std::optional<Screen> main; // the first of the list when unset
    Observers<> observers;
};

} // namespace platform::fake

#pragma once

#include "platform/Screens.h"
#include "platform/fake/ObserverList.h"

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
    void changed() { observers.post(); }

    std::vector<Screen> list;
    std::optional<Screen> main; // the first of the list when unset
    ObserverList<> observers;
};

} // namespace platform::fake

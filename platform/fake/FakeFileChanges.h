/*
 * Keeps one observer list per path string, created by the first observe() and called by change().
 */
#pragma once

#include "platform/FileChanges.h"
#include "platform/Observers.h"

#include <map>
#include <memory>

namespace platform::fake {

// Change reports the test makes by hand, by path.
class FakeFileChanges : public FileChanges {
public:
    Subscription observe(const std::string& path, std::function<void()> changed) override {
        auto& observers = watched[path];
        // operator[] has just inserted a null pointer for a new path, so the list must exist
        // before add().
        if (!observers)
            observers = std::make_unique<Observers<>>();
        return observers->add(std::move(changed));
    }
    void change(const std::string& path) {
        // Looking up with find() keeps an unobserved path from gaining a null entry.
        if (const auto found = watched.find(path); found != watched.end())
            found->second->call();
    }

    std::map<std::string, std::unique_ptr<Observers<>>> watched;
};

} // namespace platform::fake

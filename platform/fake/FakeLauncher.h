#pragma once

#include "platform/Launcher.h"
#include "platform/Observers.h"

#include <map>
#include <utility>
#include <vector>

namespace platform::fake {

// Installed applications by bundle identifier; records the pages it was asked to open.
class FakeLauncher : public Launcher {
public:
    std::optional<std::string> applicationLocation(std::string_view bundleIdentifier) override {
        ++lookUps;
        const auto found = installed.find(std::string(bundleIdentifier));
        if (found == installed.end())
            return std::nullopt;
        return found->second;
    }
    bool openPage(std::string_view bundleIdentifier, const std::string& page) override {
        if (!applicationLocation(bundleIdentifier))
            return false;
        opened.emplace_back(std::string(bundleIdentifier), page);
        return true;
    }

    Subscription observeInstalledApplications(std::function<void()> changed) override {
        return changes.add(std::move(changed));
    }
    // Changes what is installed and says so, as the desktop would.
    void installApplication(const std::string& bundleIdentifier, const std::string& location) {
        installed[bundleIdentifier] = location;
        changes.call();
    }

    std::map<std::string, std::string> installed; // bundle identifier → location
    Observers<> changes;
    std::vector<std::pair<std::string, std::string>> opened; // bundle identifier, page
    int lookUps = 0;
};

} // namespace platform::fake

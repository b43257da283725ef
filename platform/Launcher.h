#pragma once

#include "platform/Subscription.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Installed applications, found by their bundle identifier, and started on the user's behalf.
class Launcher {
public:
    virtual ~Launcher() = default;
    // Where the application is installed (its desktop entry or program); absent when it is not.
    virtual std::optional<std::string> applicationLocation(std::string_view bundleIdentifier) = 0;
    // Starts the application (or hands it to the running one) with the page to open; false when
    // it is not installed or cannot be started. `page` is passed as it is, so browser-internal
    // pages ("chrome://extensions") work.
    virtual bool openPage(std::string_view bundleIdentifier, const std::string& page) = 0;
    // `changed` runs on the main queue after applications may have been installed or removed,
    // so a location found before is looked up again only then. Null when nothing tells.
    virtual Subscription observeInstalledApplications(std::function<void()> changed) = 0;
};

} // namespace platform

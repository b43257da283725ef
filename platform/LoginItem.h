#pragma once

#include "platform/Subscription.h"

#include <functional>
#include <optional>
#include <string>

namespace platform {

// Whether the program starts when the user signs in. The numbers are what the trace writes.
enum class LoginItemStatus {
    notRegistered = 0,
    enabled = 1,
    requiresApproval = 2, // registered, but the user turned it off in the desktop's settings
    notFound = 3,         // registered, but the program it names cannot be started
};

// The program's own login item. Main thread only.
class LoginItem {
public:
    virtual ~LoginItem() = default;
    virtual LoginItemStatus status() = 0;
    // `changed` runs on the main queue after the status may have changed by someone else's
    // hand (the desktop's startup settings); null when nothing tells.
    virtual Subscription observeStatus(std::function<void()> changed) = 0;
    // Each returns nothing on success, else why it failed, in words for the user.
    virtual std::optional<std::string> registerItem() = 0;
    virtual std::optional<std::string> unregisterItem() = 0;
    // Opens the desktop's settings where the user turns login items on and off.
    virtual void openSettings() = 0;
};

} // namespace platform

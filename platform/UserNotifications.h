#pragma once

#include <string>

namespace platform {

// Messages the desktop shows and keeps for the user (a bubble, then its list) when something
// happened that they may not have been looking at. Where the desktop has no notification
// server nothing shows. Main thread; never blocks.
class UserNotifications {
public:
    virtual ~UserNotifications() = default;
    virtual void post(const std::string& title, const std::string& body) = 0;
};

} // namespace platform

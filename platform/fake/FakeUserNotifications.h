#pragma once

#include "platform/UserNotifications.h"

#include <utility>
#include <vector>

namespace platform::fake {

// Keeps what was posted, title and body.
class FakeUserNotifications : public UserNotifications {
public:
    void post(const std::string& title, const std::string& body) override {
        posted.emplace_back(title, body);
    }
    std::vector<std::pair<std::string, std::string>> posted;
};

} // namespace platform::fake

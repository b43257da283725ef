#pragma once

#include "platform/UserNotifications.h"

#include <functional>

typedef struct _GDBusConnection GDBusConnection;

namespace platform::linux_impl {

// Notifications through the desktop's notification server (org.freedesktop.Notifications on
// the session bus), sent without waiting for the answer. The server is found when a message
// is posted: one that starts later still gets the next one, and without any the message is
// dropped. Main thread only.
class FreedesktopNotifications : public UserNotifications {
public:
    // `connection` gives the session bus connection to use, or null when there is none.
    explicit FreedesktopNotifications(std::function<GDBusConnection*()> connection);

    void post(const std::string& title, const std::string& body) override;

private:
    std::function<GDBusConnection*()> connection_;
};

} // namespace platform::linux_impl

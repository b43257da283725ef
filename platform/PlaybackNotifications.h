#pragma once

#include "platform/Subscription.h"

#include <functional>
#include <map>
#include <string>
#include <variant>

namespace platform {

// The user info of a player's playback notification: "Track ID", "Name", "Artist",
// "Duration" (ms), "Playback Position" (s), "Player State", ...
using NotificationValue = std::variant<std::string, double, bool>;
using UserInfo = std::map<std::string, NotificationValue, std::less<>>;

// Playback notifications that players post for the whole session. Main thread.
class PlaybackNotifications {
public:
    virtual ~PlaybackNotifications() = default;
    // Spotify's playback changes, delivered on the main thread.
    virtual Subscription observeSpotify(std::function<void(const UserInfo&)> posted) = 0;
};

} // namespace platform

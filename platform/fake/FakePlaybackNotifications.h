#pragma once

#include "platform/Observers.h"
#include "platform/PlaybackNotifications.h"

namespace platform::fake {

// Playback notifications the test posts by hand.
class FakePlaybackNotifications : public PlaybackNotifications {
public:
    Subscription observeSpotify(std::function<void(const UserInfo&)> posted) override {
        return spotify.add(std::move(posted));
    }
    Observers<const UserInfo&> spotify;
};

} // namespace platform::fake

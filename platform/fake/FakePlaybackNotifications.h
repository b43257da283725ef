#pragma once

#include "platform/PlaybackNotifications.h"
#include "platform/fake/ObserverList.h"

namespace platform::fake {

// Playback notifications the test posts by hand.
class FakePlaybackNotifications : public PlaybackNotifications {
public:
    Subscription observeSpotify(std::function<void(const UserInfo&)> posted) override {
        return spotify.add(std::move(posted));
    }
    ObserverList<const UserInfo&> spotify;
};

} // namespace platform::fake

/*
 * Queues playback user info for delivery to the Spotify observers through the dispatcher.
 */
#include "platform/linux/MprisPlaybackNotifications.h"

namespace platform::linux_impl {

MprisPlaybackNotifications::MprisPlaybackNotifications(Dispatch& dispatch) : dispatch_(dispatch) {}

Subscription
MprisPlaybackNotifications::observeSpotify(std::function<void(const UserInfo&)> posted) {
    return spotify_->add(std::move(posted));
}

void MprisPlaybackNotifications::post(const UserInfo& userInfo) {
    // Captures a copy of the info and a weak pointer instead of this, so a delivery may outlast
    // the object.
    dispatch_.async([observers = std::weak_ptr(spotify_), userInfo] {
        if (const auto current = observers.lock())
            current->call(userInfo);
    });
}

} // namespace platform::linux_impl

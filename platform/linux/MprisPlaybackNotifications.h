#pragma once

#include "platform/Dispatch.h"
#include "platform/Observers.h"
#include "platform/PlaybackNotifications.h"

#include <memory>

namespace platform::linux_impl {

// Spotify's playback notifications on Linux. The watcher of Spotify's MPRIS player translates
// each change into the notification's user info and hands it to post(); this class delivers it
// to the observers on the main queue, in the order posted.
class MprisPlaybackNotifications : public PlaybackNotifications {
public:
    explicit MprisPlaybackNotifications(Dispatch& dispatch);
    MprisPlaybackNotifications(const MprisPlaybackNotifications&) = delete;
    MprisPlaybackNotifications& operator=(const MprisPlaybackNotifications&) = delete;

    Subscription observeSpotify(std::function<void(const UserInfo&)> posted) override;

    // From any thread. Observers that are gone by the time it arrives do not get it; nor does
    // anyone once this object is gone.
    void post(const UserInfo& userInfo);

private:
    using SpotifyObservers = Observers<const UserInfo&>;

    Dispatch& dispatch_;
    // Shared with the deliveries on their way to the main queue.
    std::shared_ptr<SpotifyObservers> spotify_ = std::make_shared<SpotifyObservers>();
};

} // namespace platform::linux_impl

#pragma once

#include "platform/PlaybackNotifications.h"
#include "platform/linux/MprisPlayerSnapshot.h"
#include "platform/linux/MprisWatcher.h"

#include <functional>

namespace platform::linux_impl {

// Spotify's playback notifications, made from its MPRIS player: every change the watcher sees
// of "org.mpris.MediaPlayer2.spotify" is translated into the notification's user info and
// handed to `post` on the watcher's thread. When the player goes away, a "Stopped" state is
// posted so that a running position stops.
class SpotifyMprisNotifications {
public:
    static constexpr const char* busName = "org.mpris.MediaPlayer2.spotify";

    SpotifyMprisNotifications(MprisWatcher& watcher, std::function<void(const UserInfo&)> post);

    // The user info for the player's state at media time `now`:
    // - "Track ID": "spotify:<kind>:<id>" from "mpris:trackid", which Spotify has sent both as
    //   "/com/spotify/<kind>/<id>" and as "spotify:<kind>:<id>"; else from an
    //   "https://open.spotify.com/<kind>/<id>" "xesam:url"; else the URL itself.
    // - "Name", "Artist" and "Album Artist" (the first of each list), "Duration" in ms,
    //   "Playback Position" in s (running on from the last reading), "Player State".
    // What the player does not tell is left out.
    static UserInfo userInfo(const MprisPlayerSnapshot& player, double now);

private:
    Subscription observation_;
};

} // namespace platform::linux_impl

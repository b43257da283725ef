#pragma once

#include "model/MediaItem.h"
#include "platform/PlaybackNotifications.h"

#include <optional>
#include <string>
#include <string_view>

// Spotify's playback as last observed: the track, and the position and play state at the moment
// they were seen. Spotify reports the position only when something changes, so everything later
// is extrapolated from `observedAt` (media clock, seconds).
struct SpotifyPlayback {
    // The notification Spotify posts on every change of its playback.
    static constexpr std::string_view notification = "com.spotify.client.PlaybackStateChanged";

    // From the notification's user info; nothing without a track id and a name.
    static std::optional<SpotifyPlayback> fromUserInfo(const platform::UserInfo& userInfo);
    // A reading of Spotify's window, observed now; the position is kept within the track.
    SpotifyPlayback(std::string title, std::string artist, double duration, double position,
                    bool playing, std::optional<std::string> artworkResource);

    std::string identity;
    std::string title;
    std::string artist; // "Spotify" when unknown
    double duration;    // seconds, 0 when unknown
    // "spotify:track:…", "spotify:episode:…" or another Spotify URI, for the artwork lookup.
    std::optional<std::string> artworkResource;
    double position; // seconds, at `observedAt`
    bool playing;
    double observedAt;

    // The player was moved to `seconds` just now.
    void seek(double seconds);
    // The player stopped: the position is frozen where it had got to.
    void stop();
    // The same item, allowing for the composed identities of window readings, whose resource
    // may be an album or a show rather than the track.
    bool matches(const SpotifyPlayback& other) const;
    // This fresh reading shows that a skip took effect: another item, or the same one away from
    // where `previous` would be by now.
    bool confirmsNavigation(const SpotifyPlayback& previous) const;
    // Where `previous` would be at this reading's observation time, had nothing happened.
    double expectedPosition(const SpotifyPlayback& previous) const;
    MediaItem media(bool canControl) const;

private:
    SpotifyPlayback() = default;
    static std::string composeIdentity(const std::optional<std::string>& artworkResource,
                                       const std::string& artist, const std::string& title,
                                       double duration);
};

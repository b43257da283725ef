/*
 * Turns snapshots of one media player on the bus into key/value dictionaries and hands them to a
 * callback. The constructor registers an observer with the watcher; updates whose bus name differs
 * are dropped, and the rest pass through `userInfo`, which asks `trackId` for an identifier in
 * `spotify:` form where one can be built.
 */
#include "platform/linux/SpotifyMprisNotifications.h"

#include <string_view>

namespace platform::linux_impl {

namespace {

// "spotify:<kind>:<id>" from "<prefix><kind>/<id>"; empty when the text has another shape.
std::string spotifyUri(std::string_view text, std::string_view prefix) {
    if (!text.starts_with(prefix))
        return {};
    const auto rest = text.substr(prefix.size());
    const auto slash = rest.find('/');
    // Both parts must be non-empty: "track/" and "/abc" are rejected.
    if (slash == std::string_view::npos || slash == 0 || slash + 1 == rest.size())
        return {};
    const auto kind = rest.substr(0, slash);
    auto id = rest.substr(slash + 1);
    // Cut before the slash test, so a slash in a query doesn't matter: "track/abc?si=x/y" gives
    // "abc", while "a/track/abc" is refused.
    id = id.substr(0, id.find_first_of("?#"));
    if (id.empty() || id.find('/') != std::string_view::npos)
        return {};
    return "spotify:" + std::string(kind) + ":" + std::string(id);
}

// Tries the most direct source first. A bare "spotify:" (8 characters) falls through, and the last
// resort is the raw URL, possibly empty.
std::string trackId(const MprisMetadata& metadata) {
    if (metadata.trackId.starts_with("spotify:") && metadata.trackId.size() > 8)
        return metadata.trackId;
    if (auto uri = spotifyUri(metadata.trackId, "/com/spotify/"); !uri.empty())
        return uri;
    if (auto uri = spotifyUri(metadata.url, "https://open.spotify.com/"); !uri.empty())
        return uri;
    return metadata.url;
}

} // namespace

// The callback keeps a reference to `watcher`, which must therefore outlive it.
SpotifyMprisNotifications::SpotifyMprisNotifications(MprisWatcher& watcher,
                                                     std::function<void(const UserInfo&)> post)
    : observation_(watcher.observe([&watcher, post = std::move(post)](
                                       const std::string& name, const MprisPlayerSnapshot* player) {
          if (name != busName)
              return;
          if (player)
              post(userInfo(*player, watcher.mediaTime()));
          else
              post(UserInfo{{"Player State", std::string("Stopped")}});
      })) {}

UserInfo SpotifyMprisNotifications::userInfo(const MprisPlayerSnapshot& player, double now) {
    UserInfo info;
    const auto& metadata = player.metadata;
    if (auto id = trackId(metadata); !id.empty())
        info["Track ID"] = std::move(id);
    if (!metadata.title.empty())
        info["Name"] = metadata.title;
    if (!metadata.artists.empty() && !metadata.artists.front().empty())
        info["Artist"] = metadata.artists.front();
    if (!metadata.albumArtists.empty() && !metadata.albumArtists.front().empty())
        info["Album Artist"] = metadata.albumArtists.front();
    // Microseconds become milliseconds: 215000000 gives 215000.0. A length of zero is still
    // written.
    if (metadata.lengthMicroseconds)
        info["Duration"] = static_cast<double>(*metadata.lengthMicroseconds) / 1000.0;
    if (const auto position = player.positionAt(now))
        info["Playback Position"] = *position;
    if (!player.playbackStatus.empty())
        info["Player State"] = player.playbackStatus;
    return info;
}

} // namespace platform::linux_impl

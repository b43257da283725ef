#pragma once

#include <set>
#include <string>
#include <string_view>

// The bundle identifiers of the players and browsers the notch knows by name. The readers, the
// desktop players, the browser bridge and the media item all compare against these, so each
// identifier is spelled once, here.
namespace PlayerBundles {

inline constexpr std::string_view spotify = "com.spotify.client";
inline constexpr std::string_view podcast = "com.apple.podcasts";
inline constexpr std::string_view chrome = "com.google.Chrome";
inline constexpr std::string_view music = "com.apple.Music";
inline constexpr std::string_view vlc = "org.videolan.vlc";
inline constexpr std::string_view iina = "com.colliderli.iina";

// Browsers: their sound counts as browser audio.
const std::set<std::string, std::less<>>& browsers();
// Applications whose sound makes them the player to show: media players and the browsers.
const std::set<std::string, std::less<>>& players();

} // namespace PlayerBundles

#pragma once

#include <string_view>

// The names shared by the desktop players (Music, VLC, IINA) and the media item they fill.
namespace DesktopMedia {

inline constexpr std::string_view musicBundle = "com.apple.Music";
inline constexpr std::string_view vlcBundle = "org.videolan.vlc";
inline constexpr std::string_view iinaBundle = "com.colliderli.iina";

// What a desktop player accepts besides play/pause.
struct Controls {
    bool seek = false;
    bool previous = false;
    bool next = false;
    friend bool operator==(const Controls&, const Controls&) = default;
};

} // namespace DesktopMedia

#pragma once

#include "media/PlayerBundles.h"

#include <string_view>

// The names shared by the desktop players (Music, VLC, IINA) and the media item they fill.
namespace DesktopMedia {

inline constexpr std::string_view musicBundle = PlayerBundles::music;
inline constexpr std::string_view vlcBundle = PlayerBundles::vlc;
inline constexpr std::string_view iinaBundle = PlayerBundles::iina;

// What a desktop player accepts besides play/pause.
struct Controls {
    bool seek = false;
    bool previous = false;
    bool next = false;
    friend bool operator==(const Controls&, const Controls&) = default;
};

} // namespace DesktopMedia

#pragma once

// What the desktop players (Music, VLC, IINA) put in the media item they fill.
namespace DesktopMedia {

// What a desktop player accepts besides play/pause.
struct Controls {
    bool seek = false;
    bool previous = false;
    bool next = false;
    friend bool operator==(const Controls&, const Controls&) = default;
};

} // namespace DesktopMedia

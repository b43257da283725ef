#pragma once

#include "model/DesktopControls.h"
#include "platform/Image.h"

#include <optional>
#include <string>

// The glyph and label of one skip button.
struct SkipControl {
    std::string symbol;
    std::string label;
    friend bool operator==(const SkipControl&, const SkipControl&) = default;
};

// One now-playing item from any player, built with designated initializers; fields left out
// take their defaults. Items are compared by identity, never as a whole.
struct MediaItem {
    // Navigation the bridged browser page offers for a video.
    struct YouTubeNavigation {
        bool previous = false;
        bool next = false;
        friend bool operator==(const YouTubeNavigation&, const YouTubeNavigation&) = default;
    };

    std::string identity;
    std::string bundle;
    std::string title;
    std::string subtitle;
    std::optional<std::string> artworkURL;
    double duration = 0;  // seconds, 0 when unknown
    double remaining = 0; // seconds left when read
    bool playing = false;
    bool canControl = false;
    platform::ImageRef artwork;
    std::optional<std::string> artworkResource;
    double playbackRate = 1;
    std::optional<YouTubeNavigation> youtube;
    std::optional<DesktopMedia::Controls> desktop;
    std::optional<std::string> localArtworkURL;

    // The item's player and identity, the key items are compared by.
    std::string key() const;
    // A browser known only to make sound, as opposed to a bridged video or a browser's
    // published player.
    bool isBrowserAudio() const;
    bool supportsSeeking() const;
    // The skip button on the left (previous) or right side, or none.
    std::optional<SkipControl> skipControl(bool previous) const;
};

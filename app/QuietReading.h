#pragma once

#include "model/MediaItem.h"

#include <optional>
#include <string>

class MediaSource;

// What the one-second refresh still has to notice while nothing is shown: a player that starts
// or changes, the power adapter, the audio output. Read on the media queue, so the main thread
// sleeps until a reading differs from the last one it saw.
struct QuietReading {
    std::optional<std::string> media; // the item's key and whether it plays; none without one
    std::optional<bool> pluggedIn;    // none without a battery
    std::optional<std::string> outputName;

    static std::optional<std::string> mediaOf(const std::optional<MediaItem>& item);
    // A fresh reading; on the media queue only, as it reads the players.
    static QuietReading read(MediaSource& source);

    friend bool operator==(const QuietReading&, const QuietReading&) = default;
};

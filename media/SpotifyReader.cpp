#include "media/MediaSource.h"

std::optional<MediaItem> MediaSource::readSpotify(const platform::RunningApplication&, bool) {
    return std::nullopt;
}

#include "media/MediaSource.h"

std::optional<MediaItem> MediaSource::readPodcast(const platform::RunningApplication&) {
    return std::nullopt;
}

#pragma once

#include "platform/Image.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// A local media file opened for its pictures: the cover art embedded in its metadata and
// still frames of its video track. Every method blocks while it reads the file.
class MediaAsset {
public:
    virtual ~MediaAsset() = default;
    // How many embedded pictures the file lists.
    virtual std::size_t artworkCount() = 0;
    // The encoded size of embedded picture i (in file order); absent when it has no data.
    virtual std::optional<std::size_t> artworkByteCount(std::size_t index) = 0;
    // Embedded picture i decoded and scaled down to fit maxWidth × maxHeight (never up);
    // null when its data does not decode cleanly as an image.
    virtual ImageRef decodeArtwork(std::size_t index, int maxWidth, int maxHeight) = 0;
    // Whether the file has a video track (embedded pictures do not count).
    virtual bool hasVideo() = 0;
    // The frame shown at the time, turned upright as the file asks and scaled down to fit
    // maxWidth × maxHeight; null when no frame can be made.
    virtual ImageRef videoFrame(double seconds, int maxWidth, int maxHeight) = 0;
};

// Opens local media files.
class LocalArtwork {
public:
    virtual ~LocalArtwork() = default;
    // Null when the file cannot be opened as media.
    virtual std::unique_ptr<MediaAsset> open(const std::string& path) = 0;
};

} // namespace platform

#pragma once

#include "platform/LocalArtwork.h"

namespace platform::linux_impl {

// Local media artwork through FFmpeg: embedded pictures are the file's attached-picture
// streams in stream order; still frames come from the first real video stream, decoded from
// the keyframe before the time up to the frame shown at that time, turned upright by the
// stream's display matrix. Files are opened through the "file" protocol only, so a local
// playlist cannot make FFmpeg fetch anything from elsewhere.
class FfmpegArtwork : public LocalArtwork {
public:
    FfmpegArtwork();
    std::unique_ptr<MediaAsset> open(const std::string& path) override;
};

} // namespace platform::linux_impl

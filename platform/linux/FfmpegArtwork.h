#pragma once

#include "platform/Clock.h"
#include "platform/LocalArtwork.h"

#include <cstdint>

namespace platform::linux_impl {

// Local media artwork through FFmpeg: embedded pictures are the file's attached-picture
// streams in stream order; still frames come from the first real video stream, decoded from
// the keyframe before the time up to the frame shown at that time, turned upright by the
// stream's display matrix.
//
// The path comes from another program, so the file is treated as hostile:
// - only a regular file is read (a FIFO or device is refused without waiting), and FFmpeg reads
//   it through the opened descriptor, never by name; it opens nothing else (a local playlist
//   cannot make it read another file or fetch anything from elsewhere);
// - all the work on one file reads at most byteBudget bytes and stops at the deadline, so a
//   huge damaged file (an incomplete download of zeros) costs a bounded moment;
// - an embedded picture wider or taller than largestPictureSide is refused before memory is
//   taken for its pixels.
class FfmpegArtwork : public LocalArtwork {
public:
    static constexpr std::int64_t byteBudget = 32 * 1024 * 1024;
    static constexpr Seconds deadline{5};
    static constexpr int largestPictureSide = 4096;

    FfmpegArtwork();
    std::unique_ptr<MediaAsset> open(const std::string& path) override;
};

} // namespace platform::linux_impl

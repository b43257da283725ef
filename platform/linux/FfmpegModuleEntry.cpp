// The entry point of noctavel-ffmpeg.so, the module FfmpegModule loads on first use.
#include "platform/linux/FfmpegArtwork.h"

extern "C" __attribute__((visibility("default"))) platform::LocalArtwork*
noctavel_make_local_artwork() {
    return new platform::linux_impl::FfmpegArtwork();
}

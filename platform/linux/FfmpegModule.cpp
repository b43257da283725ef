/*
 * Forwards each open to the lazily loaded reader, returning null when there is none.
 */
#include "platform/linux/FfmpegModule.h"

namespace platform::linux_impl {

std::unique_ptr<MediaAsset> FfmpegModule::open(const std::string& path) {
    LocalArtwork* artwork = artwork_.get();
    return artwork ? artwork->open(path) : nullptr;
}

} // namespace platform::linux_impl

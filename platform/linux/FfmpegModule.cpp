#include "platform/linux/FfmpegModule.h"

namespace platform::linux_impl {

std::unique_ptr<MediaAsset> FfmpegModule::open(const std::string& path) {
    std::call_once(loaded_, [this] {
        module_.emplace(file_);
        artwork_ = module_->make<LocalArtwork>(entryPoint);
    });
    return artwork_ ? artwork_->open(path) : nullptr;
}

} // namespace platform::linux_impl

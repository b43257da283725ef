#include "platform/linux/LinuxPlatform.h"

namespace platform::linux_impl {

LinuxPlatform::LinuxPlatform() : LinuxPlatform(FileDefaults::standardPath()) {}

LinuxPlatform::LinuxPlatform(std::filesystem::path defaultsFile)
    : defaults_(std::move(defaultsFile)) {}

Services LinuxPlatform::services() {
    Services set;
    set.clock = &clock_;
    set.dispatch = &dispatch_;
    set.defaults = &defaults_;
    set.appearance = &appearance_;
    set.messagePorts = &messagePorts_;
    set.appleEvents = &appleEvents_;
    set.localArtwork = &localArtwork_;
    set.urlLoading = &urlLoading_;
    set.artworkCache = &artworkCache_;
    media_.addTo(set);
    set.playbackNotifications = &playbackNotifications_;
    return set;
}

} // namespace platform::linux_impl

/*
 * Wires the desktop's icons, trust dialog and clock into the media services, then hands out one
 * registry of pointers to its own members. The options carry callbacks that refer to those
 * members.
 */
#include "platform/linux/LinuxPlatform.h"

#include "platform/linux/TrustDialog.h"

namespace platform::linux_impl {

LinuxPlatform::LinuxPlatform() : LinuxPlatform(FileDefaults::standardPath()) {}

namespace {

// The running application shows icons from the theme and asks for trust in a dialog; its
// players run on in its clock's time.
LinuxMediaServices::Options desktopOptions(ThemeIcons& icons, Dispatch& mainQueue, Clock& clock) {
    LinuxMediaServices::Options options;
    options.clock = &clock;
    // Holds a reference, so the icons must live as long as the services that keep this callback.
    options.icons = [&icons](const std::string& desktopId, const std::string& iconName) {
        return icons.icon(desktopId, iconName);
    };
    options.trustPrompt = [&mainQueue](std::function<void(bool)> answered) {
        askTrustInDialog(mainQueue, std::move(answered));
    };
    return options;
}

} // namespace

// icons_, dispatch_ and clock_ are declared before media_, so they exist when the options are made
// and are destroyed after it.
LinuxPlatform::LinuxPlatform(std::filesystem::path defaultsFile)
    : defaults_(std::move(defaultsFile)), media_(desktopOptions(icons_, dispatch_, clock_)) {}

Services LinuxPlatform::services() {
    Services set;
    set.clock = &clock_;
    set.dispatch = &dispatch_;
    set.defaults = &defaults_;
    set.appearance = &appearance_;
    set.fileChanges = &fileChanges_;
    set.messagePorts = &messagePorts_;
    set.appleEvents = &appleEvents_;
    set.localArtwork = &localArtwork_;
    set.urlLoading = &urlLoading_;
    set.artworkCache = &artworkCache_;
    set.memoryPressure = &memoryPressure_;
    // Comes after dispatch and defaults are set, because addTo() passes both on.
    media_.addTo(set);
    set.playbackNotifications = &playbackNotifications_;
    return set;
}

} // namespace platform::linux_impl

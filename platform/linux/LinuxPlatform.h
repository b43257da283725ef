#pragma once

#include "platform/Services.h"
#include "platform/linux/CurlModule.h"
#include "platform/linux/DiskDataCache.h"
#include "platform/linux/FfmpegModule.h"
#include "platform/linux/FileDefaults.h"
#include "platform/linux/GLibDispatch.h"
#include "platform/linux/GLibMemoryPressure.h"
#include "platform/linux/GSettingsAppearance.h"
#include "platform/linux/GioFileChanges.h"
#include "platform/linux/LinuxClock.h"
#include "platform/linux/LinuxMediaServices.h"
#include "platform/linux/MprisPlaybackNotifications.h"
#include "platform/linux/SpotifyMprisNotifications.h"
#include "platform/linux/ThemeIcons.h"
#include "platform/linux/UnavailableAppleEvents.h"
#include "platform/linux/UnixMessagePort.h"

#include <filesystem>

namespace platform::linux_impl {

// Owns the Linux services for the whole run. Create it on the thread that will run the GLib
// main loop (it becomes the main thread) and install what services() returns:
//     LinuxPlatform linuxPlatform;
//     platform::install(linuxPlatform.services());
// It must outlive every user of the installed services.
class LinuxPlatform {
public:
    // Preferences at the standard location.
    LinuxPlatform();
    explicit LinuxPlatform(std::filesystem::path defaultsFile);
    LinuxPlatform(const LinuxPlatform&) = delete;
    LinuxPlatform& operator=(const LinuxPlatform&) = delete;

    Services services();

private:
    LinuxClock clock_;
    GLibDispatch dispatch_;
    FileDefaults defaults_;
    GSettingsAppearance appearance_;
    GioFileChanges fileChanges_;
    ThemeIcons icons_;
    LinuxMediaServices media_;
    MprisPlaybackNotifications playbackNotifications_{dispatch_};
    SpotifyMprisNotifications spotifyNotifications_{
        media_.mpris(), [this](const UserInfo& info) { playbackNotifications_.post(info); }};
    UnixMessagePorts messagePorts_;
    UnavailableAppleEvents appleEvents_;
    FfmpegModule localArtwork_;
    CurlModule urlLoading_;
    DiskDataCache artworkCache_{DiskDataCache::standardDirectory("artwork")};
    GLibMemoryPressure memoryPressure_;
};

} // namespace platform::linux_impl

#pragma once

#include "platform/FileNameOrder.h"
#include "platform/Services.h"
#include "platform/linux/ApplicationCatalogue.h"
#include "platform/linux/LinuxAccessibility.h"
#include "platform/linux/LinuxMediaKeys.h"
#include "platform/linux/LinuxWorkspace.h"
#include "platform/linux/MprisMediaPlayers.h"
#include "platform/linux/MprisWatcher.h"
#include "platform/linux/PulseAudioOutputs.h"
#include "platform/linux/PulseAudioServer.h"
#include "platform/linux/PulseAudioSystem.h"
#include "platform/linux/SysfsPowerSources.h"

namespace platform::linux_impl {

// The services media discovery reads: running applications, the MPRIS players (as the media
// players the core reads and controls) and the accessibility service and the play/pause key made
// from them, the audio server (one connection, kept up to date by its events), outputs, power and
// text order.
class LinuxMediaServices {
public:
    struct Options {
        std::string procRoot = "/proc";
        std::string powerSupplyRoot = "/sys/class/power_supply";
        // The front application needs the X display; without it there is none.
        bool useDisplay = true;
        // Desktop entries name applications beyond the players and browsers.
        bool desktopEntries = true;
        // How long the first read may wait for the audio server.
        double audioConnectTimeout = 1.0;
        // Application icons; none without it.
        LinuxWorkspace::IconLookup icons;
        // How the user is asked to allow reading other applications; not at all without it.
        LinuxAccessibility::TrustPrompt trustPrompt;
        // The clock installed beside these services: the players' positions are stamped with its
        // media time. Null: the system's monotonic clock (what LinuxClock reads).
        Clock* clock = nullptr;
    };

    LinuxMediaServices();
    explicit LinuxMediaServices(const Options& options);
    LinuxMediaServices(const LinuxMediaServices&) = delete;
    LinuxMediaServices& operator=(const LinuxMediaServices&) = delete;

    // Fills in this set's entries of the registry.
    void addTo(Services& set);

    LinuxWorkspace& workspace() { return workspace_; }
    MprisWatcher& mpris() { return mpris_; }

private:
    ApplicationCatalogue catalogue_;
    LinuxWorkspace workspace_;
    MprisWatcher mpris_;
    MprisMediaPlayers mediaPlayers_{mpris_};
    LinuxAccessibility accessibility_;
    PulseAudioServer audioServer_;
    PulseAudioSystem audioSystem_;
    PulseAudioOutputs audioOutputs_;
    LinuxMediaKeys mediaKeys_;
    SysfsPowerSources powerSources_;
    FileNameOrder textComparison_;
};

} // namespace platform::linux_impl

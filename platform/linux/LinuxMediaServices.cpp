/*
 * Builds the media services in dependency order and enters pointers to them in the service
 * registry. The workspace lies at the centre: accessibility and media keys resolve a process to
 * its application through it.
 */
#include "platform/linux/LinuxMediaServices.h"

namespace platform::linux_impl {

LinuxMediaServices::LinuxMediaServices() : LinuxMediaServices(Options{}) {}

// Members are built in the header's order, so workspace_ gets the address of mpris_ before that
// object exists and its constructor may only keep the pointer.
LinuxMediaServices::LinuxMediaServices(const Options& options)
    : catalogue_(options.desktopEntries),
      workspace_(catalogue_, options.procRoot, options.useDisplay, &mpris_, options.icons),
      mpris_(MprisWatcher::Options{.clock = options.clock}),
      accessibility_(mpris_, [this](pid_t pid) { return workspace_.applicationProcess(pid); }),
      audioServer_(options.audioConnectTimeout), audioSystem_(audioServer_, workspace_, catalogue_),
      audioOutputs_(audioServer_),
      mediaKeys_(
          mpris_, audioSystem_, [this](pid_t pid) { return workspace_.applicationProcess(pid); },
          options.useDisplay),
      powerSources_(options.powerSupplyRoot) {
    accessibility_.useTrustPrompt(options.trustPrompt);
}

// set.dispatch and set.defaults are read here, so they must be filled in before this call.
void LinuxMediaServices::addTo(Services& set) {
    set.workspace = &workspace_;
    workspace_.useDispatch(set.dispatch);
    set.accessibility = &accessibility_;
    accessibility_.useDefaults(set.defaults);
    set.audioSystem = &audioSystem_;
    set.audioOutputs = &audioOutputs_;
    set.mediaPlayers = &mediaPlayers_;
    set.mediaKeys = &mediaKeys_;
    set.powerSources = &powerSources_;
    set.textComparison = &textComparison_;
}

} // namespace platform::linux_impl

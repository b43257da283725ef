#pragma once

#include "platform/Accessibility.h"
#include "platform/Appearance.h"
#include "platform/AppleEvents.h"
#include "platform/AudioOutputs.h"
#include "platform/AudioSystem.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Dispatch.h"
#include "platform/LocalArtwork.h"
#include "platform/MessagePort.h"
#include "platform/PowerSources.h"
#include "platform/TextComparison.h"
#include "platform/Workspace.h"

namespace platform {

// The operating-system services the program uses. main() installs the Linux set; tests
// install fakes. Nothing else in the program is global.
struct Services {
    Clock* clock = nullptr;
    Dispatch* dispatch = nullptr;
    Defaults* defaults = nullptr;
    Appearance* appearance = nullptr;
    MessagePorts* messagePorts = nullptr;
    Workspace* workspace = nullptr;
    Accessibility* accessibility = nullptr;
    AudioSystem* audioSystem = nullptr;
    AudioOutputs* audioOutputs = nullptr;
    PowerSources* powerSources = nullptr;
    TextComparison* textComparison = nullptr;
    AppleEvents* appleEvents = nullptr;
    LocalArtwork* localArtwork = nullptr;
};

Services& services();
void install(const Services& installed);

} // namespace platform

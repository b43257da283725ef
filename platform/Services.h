#pragma once

#include "platform/Appearance.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Dispatch.h"

namespace platform {

// The operating-system services the program uses. main() installs the Linux set; tests
// install fakes. Nothing else in the program is global.
struct Services {
    Clock* clock = nullptr;
    Dispatch* dispatch = nullptr;
    Defaults* defaults = nullptr;
    Appearance* appearance = nullptr;
};

Services& services();
void install(const Services& installed);

} // namespace platform

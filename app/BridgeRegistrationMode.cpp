#include "app/Modes.h"

#include <cstdio>

int runBridgeRegistration(const BridgeRegistration&) {
    std::fputs("Registering the browser bridge is not part of this build yet.\n", stderr);
    return 1;
}

#pragma once

#include "platform/MediaKeys.h"

namespace platform::fake {

// Counts presses; `available` says whether the key can be sent at all.
class FakeMediaKeys : public MediaKeys {
public:
    bool postPlayPause() override {
        if (!available)
            return false;
        ++playPausePresses;
        return true;
    }
    bool available = true;
    int playPausePresses = 0;
};

} // namespace platform::fake

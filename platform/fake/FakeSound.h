#pragma once

#include "platform/Sound.h"

namespace platform::fake {

// Counts beeps.
class FakeSound : public Sound {
public:
    void beep() override { ++beeps; }
    int beeps = 0;
};

} // namespace platform::fake

#pragma once

#include "platform/Appearance.h"

namespace platform::fake {

// A desktop whose motion setting a test sets by hand.
class FakeAppearance : public Appearance {
public:
    bool reduceMotion() override { return reduceMotion_; }
    void setReduceMotion(bool on) { reduceMotion_ = on; }

private:
    bool reduceMotion_ = false;
};

} // namespace platform::fake

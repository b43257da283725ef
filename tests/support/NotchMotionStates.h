#pragma once

#include "notch/NotchMotion.h"

namespace testing_support {

// One display frame at 60 Hz.
constexpr double frame = 1.0 / 60;

// Every value somewhere between its targets and moving, so all six springs are evaluated.
inline NotchMotion midFlight() {
    return {.presence = {0.4, 2},
            .openness = {0.6, -1.5},
            .height = {120, 300},
            .mediaPlacement = {0.3, 4},
            .hover = {0.7, -2},
            .meter = {0.5, 1}};
}

} // namespace testing_support

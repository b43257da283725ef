#pragma once

#include "notch/Spring.h"
#include "notch/SpringValue.h"

// The six animated scalars of the notch panel, advanced together once per frame.
struct NotchMotion {
    SpringValue presence;       // 0 hidden … 1 presented
    SpringValue openness;       // 0 compact … 1 expanded (width)
    SpringValue height{32};     // visible panel height, points
    SpringValue mediaPlacement; // 0 beside the notch … 1 inside the expanded panel
    SpringValue hover;          // opacity of the compact play/pause glyph
    SpringValue meter;          // amplitude of the sound bars

    static constexpr Spring appear{0.46, 0.20};
    static constexpr Spring disappear{0.39, 0.12};
    static constexpr Spring spread{0.42, 0.28};
    static constexpr Spring drop{0.52, 0.32};
    static constexpr Spring retract{0.37, 0};
    static constexpr Spring reveal{0.31, 0.23};
    static constexpr Spring hide{0.22, 0};
    static constexpr Spring meterResponse{0.29, 0};

    // Moves every value toward the target the flags imply. The spring follows the flag, not the
    // direction of travel, so reversing mid-way keeps position and velocity and only swaps the
    // target and the spring. With reduceMotion everything jumps to its target.
    void update(bool expanded, double panelHeight, double barHeight, bool hovering, bool playing,
                double elapsed, bool reduceMotion, bool presented);

    friend bool operator==(const NotchMotion&, const NotchMotion&) = default;
};

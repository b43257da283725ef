#pragma once

#include "notch/Rect.h"

// The physical notch and the fixed sizes of the panel, in the notch view's coordinates: x runs
// from −horizontalPadding to width + horizontalPadding, y = 0 is the top of the screen.
struct NotchGeometry {
    static constexpr double width = 428;            // fully expanded panel
    static constexpr double height = 448;           // the view; the tallest the panel gets
    static constexpr double horizontalPadding = 32; // room for overshoot and shadow on each side
    static constexpr double canvasWidth = width + 2 * horizontalPadding;

    double gap = 180;      // width of the notch, where nothing can be shown
    double barHeight = 32; // menu-bar height at the notch; the collapsed panel's height
    bool hasNotch = true;
    double center = width / 2; // x of the notch's centre line

    // What the view assumes until the real screen is known.
    NotchGeometry() = default;
    NotchGeometry(double gap, double barHeight, bool hasNotch)
        : gap(gap), barHeight(barHeight), hasNotch(hasNotch) {}

    // Presented but collapsed: the notch widened by 46 points on each side.
    double compactWidth() const { return gap + 92; }
    // The 20-point thumbnail left of the notch, centred vertically in the bar.
    Rect artwork() const;
    // The sound bars: artwork mirrored about the centre line.
    Rect wave() const;
    // A 31-point strip over the full bar height, centred on the sound bars.
    Rect waveHitArea() const;

    friend bool operator==(const NotchGeometry&, const NotchGeometry&) = default;
};

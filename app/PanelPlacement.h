#pragma once

#include "notch/NotchGeometry.h"
#include "platform/Rect.h"
#include "platform/Screens.h"

#include <optional>
#include <vector>

// Where the panel goes on the display with the camera notch (or, without one, the main display),
// and the regions that follow from it. Rectangles are in screen coordinates (bottom-left origin,
// y up) unless said otherwise.
struct PanelPlacement {
    static constexpr double smallestGap = 45;
    static constexpr double smallestBarHeight = 29;
    // The strip under the bar where hovering brings paused media back: 14 points below the bar
    // and 1 overlapping it. Without a notch nothing marks the place, so the strip is as wide as
    // the compact pill and reaches up over its bar to the top of the screen, where a user looks
    // for the hidden pill.
    static constexpr double hoverStripBelow = 14;
    static constexpr double hoverStripHeight = 15;
    // Room kept free of menu-bar items on each side of the widest panel.
    static constexpr double menuBarMargin = 38;
    static constexpr double lowestFrameRate = 30;

    platform::Screen screen; // the chosen display
    NotchGeometry geometry;
    double centerX = 0;
    double top = 0;
    platform::Rect displayBounds; // global display coordinates; empty when unknown
    double topInset = 0;
    platform::Rect pausedHoverRegion;
    std::optional<platform::Rect> menuBarRegion; // global display coordinates; none without a notch
    platform::Rect panelFrame;

    // The first display with menu-bar areas on both sides of a notch, else the main display;
    // absent when there is no display at all.
    static std::optional<PanelPlacement> place(const std::vector<platform::Screen>& screens,
                                               const std::optional<platform::Screen>& mainScreen);
    // The placement on one display; `primaryTop` is the top of the first display's frame, which
    // global display coordinates count from (the placement's own top when unknown).
    static PanelPlacement on(const platform::Screen& screen, std::optional<double> primaryTop);
};

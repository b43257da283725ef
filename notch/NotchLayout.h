#pragma once

#include "notch/NotchGeometry.h"
#include "notch/NotchMotion.h"
#include "notch/Rect.h"

// The part of the notch view's state that positions things, and the layout read from it. Every
// getter is a pure function of these fields, so the view can keep one of these or build one per
// call; nothing here changes state.
struct NotchLayout {
    NotchGeometry geometry;
    NotchMotion motion;
    bool hasMedia = false;
    bool hasAlert = false;
    int activityCount = 0;
    int page = 0; // activities 2 × page and 2 × page + 1 are listed

    // Top of the media section. An alert sits between the bar and the media section.
    double mediaRowY() const;
    // Centre line of the expanded media header (artwork and titles).
    double headerMidY() const { return mediaRowY() + 36; }
    // The progress track, centred in the expanded width.
    Rect progressBounds() const { return {65, mediaRowY() + 93, 298, 5}; }
    // Centre line of the transport buttons.
    double transportY() const { return mediaRowY() + 133; }
    // Where the sound-output menu pops up.
    Point soundMenuAnchor() const { return {geometry.center + 142, transportY() + 21}; }
    // Height of the expanded panel for the current content: the height spring's target.
    double contentHeight() const;
    // The black panel for the current spring positions; overshoot widens it.
    Rect visibleFrame() const;
    // A media element between its place beside the notch (from) and in the open panel (to),
    // drawn in toward the notch as the panel hides.
    Rect mediaFrame(const Rect& from, const Rect& to) const;
    // What counts as hovering the play/pause control.
    Rect playbackHitArea() const;
    bool isPresenting() const { return motion.presence.position > 0.005; }
    bool isAboveCompactHeight() const { return motion.height.position > geometry.barHeight + 0.75; }

    friend bool operator==(const NotchLayout&, const NotchLayout&) = default;
};

#include "notch/NotchLayout.h"

#include "notch/Easing.h"

#include <algorithm>

namespace {
constexpr double alertBlock = 46;
constexpr double mediaSection = 159; // header, progress and transport
constexpr double oneRow = 56;
constexpr double twoRows = 102; // a page lists at most two activities
constexpr double emptyMessage = 53;
constexpr double pageIndicator = 26;
constexpr double innerTransport = 71;  // back and forward, from the centre line
constexpr double outerTransport = 142; // the player and the sound controls
constexpr double openContentFrom = 0.1;
constexpr double openContentSpan = 0.64;
} // namespace

double NotchLayout::mediaRowY() const {
    if (hasAlert)
        return geometry.barHeight + 14 + alertBlock;
    if (!hasMedia)
        return geometry.barHeight + 14;
    return std::max(geometry.barHeight - 8, 16.0);
}

double NotchLayout::contentHeight() const {
    double total = mediaRowY() + (hasMedia ? 14 : 6);
    if (hasMedia)
        total += mediaSection;
    // Signed on purpose: a page past the end simply lists no rows.
    const long rowsOnPage = static_cast<long>(activityCount) - 2L * page;
    if (rowsOnPage == 1)
        total += oneRow;
    else if (rowsOnPage >= 2)
        total += twoRows;
    if (!hasMedia && rowsOnPage <= 0 && !hasAlert)
        total += emptyMessage;
    if (activityCount >= 3)
        total += pageIndicator;
    return total;
}

Rect NotchLayout::visibleFrame() const {
    const double p = std::max(0.0, motion.presence.position);
    const double o = std::max(0.0, motion.openness.position);
    const double h = std::max(geometry.barHeight, motion.height.position);
    // Hidden, the panel is exactly the notch (or nothing without one); presence grows it to the
    // compact width and openness from there to the full width.
    const double base = geometry.hasNotch ? geometry.gap : 0;
    const double compact = geometry.compactWidth();
    const double w = ((o * (NotchGeometry::width - compact) + compact) - base) * p + base;
    return {geometry.center - w / 2, 0, w, h};
}

Rect NotchLayout::mediaFrame(const Rect& from, const Rect& to) const {
    const double t = std::max(0.0, motion.mediaPlacement.position);
    const double presence = motion.presence.position;
    const double hidden = presence >= 0 ? 1 - std::min(presence, 1.0) : 1;
    // Each side of the panel retracts by this much as presence goes from 1 to 0.
    const double retraction = (geometry.compactWidth() - geometry.gap) / 2;
    const double shift = (from.midX() < geometry.center ? 1 : -1) * hidden * retraction;
    return {from.x + (to.x - from.x) * t + shift, from.y + (to.y - from.y) * t,
            from.width + (to.width - from.width) * t, from.height + (to.height - from.height) * t};
}

Rect NotchLayout::playbackHitArea() const {
    if (!hasMedia)
        return geometry.waveHitArea();
    return mediaFrame(geometry.waveHitArea(), {367, headerMidY() - 15.5, 31, 31});
}

bool NotchLayout::isOpenAndSettled() const {
    return isMediaSettled() && visibleFrame().height >= contentHeight() - 8;
}

double NotchLayout::contentOffset() const {
    return contentRise * (1 - std::max(0.0, motion.mediaPlacement.position));
}

double NotchLayout::openContentOpacity() const {
    return smoothstep(clamp01((motion.openness.position - openContentFrom) / openContentSpan));
}

double NotchLayout::mediaContentOpacity() const {
    const double placement = std::max(0.0, motion.mediaPlacement.position);
    return smoothstep(clamp01((placement - 0.25) / 0.6));
}

double NotchLayout::hoverGlyphOpacity() const {
    const double leaving =
        smoothstep(clamp01(motion.mediaPlacement.position / compactControlsPlacement));
    return clamp01(motion.hover.position) * (1 - leaving);
}

double NotchLayout::transportX(TransportSlot slot) const {
    const double center = geometry.center;
    switch (slot) {
    case TransportSlot::openPlayer:
        return center - outerTransport;
    case TransportSlot::back:
        return center - innerTransport;
    case TransportSlot::playPause:
        return center;
    case TransportSlot::forward:
        return center + innerTransport;
    case TransportSlot::soundControls:
        return center + outerTransport;
    }
    return center;
}

Rect NotchLayout::transportButton(TransportSlot slot) const {
    return {transportX(slot) - 25, transportY() - 24, 50, 48};
}

Rect NotchLayout::transportGlyph(TransportSlot slot) const {
    return {transportX(slot) - 24, transportGlyphY() - 24, 48, 48};
}

int NotchLayout::activityRowsShown() const {
    if (page < 0)
        return 0;
    // Signed on purpose: a page past the end simply lists no rows.
    const long rowsOnPage = static_cast<long>(activityCount) - 2L * page;
    return static_cast<int>(std::clamp(rowsOnPage, 0L, 2L));
}

double NotchLayout::activityRowY(int index) const {
    const double top = mediaRowY() + (hasMedia ? mediaSection : 0);
    return top + activityRowStep * index;
}

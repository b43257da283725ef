#include "notch/NotchLayout.h"

#include <algorithm>

namespace {
constexpr double alertBlock = 46;
constexpr double mediaSection = 159; // header, progress and transport
constexpr double oneRow = 56;
constexpr double twoRows = 102; // a page lists at most two activities
constexpr double emptyMessage = 53;
constexpr double pageIndicator = 26;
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

/*
 * Places the collapsed panel's thumbnail, its mirrored sound bars and their click strip, each
 * derived from the one before.
 */
#include "notch/NotchGeometry.h"

namespace {
constexpr double thumbnail = 20;
}

Rect NotchGeometry::artwork() const {
    const double inset = (barHeight - thumbnail) / 2;
    return {center - compactWidth() / 2 + inset, inset, thumbnail, thumbnail};
}

Rect NotchGeometry::wave() const {
    const Rect left = artwork();
    // By default the thumbnail spans 84 to 104, so its mirror starts at 428 − 104 = 324.
    return {2 * center - (left.x + thumbnail), left.y, thumbnail, thumbnail};
}

Rect NotchGeometry::waveHitArea() const {
    return {wave().midX() - 15.5, 0, 31, barHeight};
}

/*
 * Turns pointer drags and accessibility steps into a fraction from 0 to 1 for the commit handler.
 * dragFraction holds a value just while a drag runs, and drags or releases without one are
 * ignored.
 */
#include "notch/MediaScrubView.h"

#include "activities/ClockString.h"

#include <algorithm>

MediaScrubView::MediaScrubView(Rect frame)
    : NotchControl(AccessibilityRole::slider, "Playback position") {
    setFrame(frame);
}

double MediaScrubView::fractionAt(Point local) const {
    const double width = frame().width;
    // Avoids dividing by a width of zero.
    const double fraction = width < 1 ? local.x : local.x / width;
    return std::clamp(fraction, 0.0, 1.0);
}

void MediaScrubView::updateDrag(Point local) {
    dragFraction = fractionAt(local);
    if (onChange)
        onChange();
}

void MediaScrubView::mouseDown(Point local) {
    updateDrag(local);
}

void MediaScrubView::mouseDragged(Point local) {
    if (dragFraction)
        updateDrag(local);
}

void MediaScrubView::mouseUp(Point local) {
    if (!dragFraction)
        return;
    const double fraction = fractionAt(local);
    // Cleared before the handlers run, so both see the drag as ended.
    dragFraction.reset();
    if (onCommit)
        onCommit(fraction);
    if (onChange)
        onChange();
}

std::string MediaScrubView::accessibilityValueDescription() const {
    return clockString(elapsed);
}

bool MediaScrubView::commitStep(double seconds) {
    // Written as a negation so that NaN is rejected too.
    if (!(duration > 0) || !onCommit)
        return false;
    // Stepping back from 5 s of 200 gives −0.025, which clamps to 0.
    onCommit(std::clamp((elapsed + seconds) / duration, 0.0, 1.0));
    return true;
}

bool MediaScrubView::accessibilityIncrement() {
    return commitStep(10);
}

bool MediaScrubView::accessibilityDecrement() {
    return commitStep(-10);
}

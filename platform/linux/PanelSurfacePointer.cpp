/*
 * Keeps the last pointer position the panels report and updates it before calling the move
 * observers, so a callback that reads location() sees the new state.
 */
#include "platform/linux/PanelSurfacePointer.h"

namespace platform::linux_impl {

Subscription PanelSurfacePointer::observeClicksElsewhere(std::function<void()> clicked) {
    return clicksElsewhere_.add(std::move(clicked));
}

Subscription PanelSurfacePointer::observeMoves(std::function<void()> moved) {
    return moves_.add(std::move(moved));
}

void PanelSurfacePointer::pointerMoved(Point screenPoint) {
    location_ = screenPoint;
    moves_.call();
}

void PanelSurfacePointer::pointerLeft() {
    // A repeated leave changes nothing, so the observers are not called.
    if (!location_)
        return;
    location_.reset();
    moves_.call();
}

} // namespace platform::linux_impl

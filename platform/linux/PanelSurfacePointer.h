#pragma once

#include "platform/Observers.h"
#include "platform/PointerMonitor.h"

#include <optional>

namespace platform::linux_impl {

// The pointer where Wayland lets us see it: only over the panel's own surface. The panels
// report motion over them (in screen coordinates) and the pointer leaving; the location is
// absent while the pointer is elsewhere. Clicks in other applications are never seen on
// Wayland, so observeClicksElsewhere never calls back: an expanded notch then stays open until
// the user collapses it. Main thread only.
class PanelSurfacePointer : public PointerMonitor {
public:
    std::optional<Point> location() override { return location_; }
    Subscription observeClicksElsewhere(std::function<void()> clicked) override;
    Subscription observeMoves(std::function<void()> moved) override;
    bool global() const override { return false; }

    // From the panels.
    void pointerMoved(Point screenPoint);
    void pointerLeft();

private:
    std::optional<Point> location_;
    Observers<> moves_;
    Observers<> clicksElsewhere_; // kept for the subscriptions' sake; never notified
};

} // namespace platform::linux_impl

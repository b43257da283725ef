#pragma once

#include "platform/Rect.h"
#include "platform/Subscription.h"

#include <functional>
#include <optional>

namespace platform {

// The pointer across the whole desktop, not only over our windows. Main thread.
class PointerMonitor {
public:
    virtual ~PointerMonitor() = default;
    // Where the pointer is, in screen coordinates (bottom-left origin); absent when unknown.
    virtual std::optional<Point> location() = 0;
    // Left or right button pressed in another application's window.
    virtual Subscription observeClicksElsewhere(std::function<void()> clicked) = 0;
    // The pointer moved, at most once per display frame.
    virtual Subscription observeMoves(std::function<void()> moved) = 0;
    // Whether presses and moves over other windows are seen at all (false on Wayland).
    virtual bool global() const = 0;
};

} // namespace platform

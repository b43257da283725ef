#pragma once

#include "notch/NotchControl.h"

#include <functional>
#include <string>

// An invisible button laid over something the panel draws: it paints nothing and runs its action
// when a click is released inside it, or when assistive technology presses it.
class NotchButton : public NotchControl {
public:
    NotchButton(std::string label, std::function<void()> action);

    std::function<void()> onClick;
    std::string toolTip; // shown on hover; empty for none

    // Runs the action, if any.
    void run();
    // The accessibility press action.
    void accessibilityPress() { run(); }

    void mouseDown(Point local) override;
    void mouseUp(Point local) override;
    bool isPressed() const { return pressed_; }

private:
    bool pressed_ = false;
};

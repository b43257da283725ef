/*
 * Turns a press and release inside the bounds into one call of the action.
 */
#include "notch/NotchButton.h"

#include <utility>

NotchButton::NotchButton(std::string label, std::function<void()> action)
    : NotchControl(AccessibilityRole::button, std::move(label)), onClick(std::move(action)) {}

void NotchButton::run() {
    if (onClick)
        onClick();
}

void NotchButton::mouseDown(Point local) {
    pressed_ = bounds().contains(local);
}

void NotchButton::mouseUp(Point local) {
    // Like any push button: releasing outside cancels the click.
    const bool click = pressed_ && bounds().contains(local);
    // Reset before the action, so isPressed() is already false while it runs.
    pressed_ = false;
    if (click)
        run();
}

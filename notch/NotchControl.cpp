/*
 * Stores a control's state behind setters that compare first, and write and return true only on a
 * difference.
 */
#include "notch/NotchControl.h"

bool NotchControl::setFrame(const Rect& frame) {
    if (frame_ == frame)
        return false;
    // Stored before the hook, because overrides read the new frame through frame().
    frame_ = frame;
    frameChanged();
    return true;
}

bool NotchControl::setOpacity(double opacity) {
    if (opacity_ == opacity)
        return false;
    opacity_ = opacity;
    return true;
}

bool NotchControl::setHidden(bool hidden) {
    if (hidden_ == hidden)
        return false;
    hidden_ = hidden;
    return true;
}

bool NotchControl::setAccessibilityLabel(std::string_view label) {
    if (label_ == label)
        return false;
    label_.assign(label);
    return true;
}

bool NotchControl::setAccessibilityLabel(std::string_view prefix, std::string_view middle,
                                         std::string_view suffix) {
    const std::string_view current = label_;
    // The length check comes first: with equal totals, the three pieces cover the label without
    // gap or overlap.
    if (current.size() == prefix.size() + middle.size() + suffix.size() &&
        current.starts_with(prefix) && current.ends_with(suffix) &&
        current.substr(prefix.size(), middle.size()) == middle)
        return false;
    // The pieces must not view label_ itself, whose text is cleared here.
    label_.clear();
    label_.append(prefix).append(middle).append(suffix);
    return true;
}

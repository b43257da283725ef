#pragma once

#include "notch/Rect.h"

#include <string>
#include <string_view>

// What assistive technology is told a control is.
enum class AccessibilityRole { none, button, slider };

// The pointer shape over a control.
enum class PointerCursor { arrow, pointingHand };

// A child control of the notch view: a frame in the view's flipped coordinates, an opacity, a
// hidden flag and what assistive technology sees. The view routes pointer events to the topmost
// control whose hit test accepts the point; controls never draw the panel themselves.
//
// The setters report whether anything changed, so the per-frame layout can write every frame and
// still touch (and redraw) nothing while the panel rests.
class NotchControl {
public:
    virtual ~NotchControl() = default;

    const Rect& frame() const { return frame_; }
    bool setFrame(const Rect& frame);
    // The control's own coordinates: origin at the frame's top-left corner.
    Rect bounds() const { return {0, 0, frame_.width, frame_.height}; }

    double opacity() const { return opacity_; }
    bool setOpacity(double opacity);

    bool isHidden() const { return hidden_; }
    bool setHidden(bool hidden);

    AccessibilityRole accessibilityRole() const { return role_; }
    const std::string& accessibilityLabel() const { return label_; }
    bool setAccessibilityLabel(std::string_view label);
    // Sets the label to prefix + middle + suffix without building it when it already reads so.
    bool setAccessibilityLabel(std::string_view prefix, std::string_view middle,
                               std::string_view suffix);
    // Whether assistive technology lists the control now.
    bool isAccessibilityElement() const { return role_ != AccessibilityRole::none && !hidden_; }

    // Whether a click at p (in the parent's coordinates) lands on this control.
    virtual bool hitTest(Point p) const { return !hidden_ && frame_.contains(p); }
    // Pointer events in the control's own coordinates. A control that took the mouse down gets
    // the drags and the mouse up, wherever the pointer goes.
    virtual void mouseDown(Point) {}
    virtual void mouseDragged(Point) {}
    virtual void mouseUp(Point) {}
    virtual PointerCursor cursor() const { return PointerCursor::arrow; }

protected:
    explicit NotchControl(AccessibilityRole role, std::string label = {})
        : role_(role), label_(std::move(label)) {}
    NotchControl(const NotchControl&) = delete;
    NotchControl& operator=(const NotchControl&) = delete;

    virtual void frameChanged() {}

private:
    Rect frame_;
    double opacity_ = 1;
    bool hidden_ = false;
    AccessibilityRole role_;
    std::string label_;
};

#pragma once

#include "notch/NotchControl.h"

#include <functional>
#include <optional>
#include <string>

// The seek control over the progress track. Dragging shows a position without seeking; releasing
// commits the fraction of the duration under the pointer. The panel draws the track, knob and
// bubble from this control's state.
class MediaScrubView : public NotchControl {
public:
    explicit MediaScrubView(Rect frame);

    std::function<void(double fraction)> onCommit;
    std::function<void()> onChange; // the drag state changed: the panel redraws
    double duration = 0;            // seconds
    double elapsed = 0;             // the displayed position, seconds
    std::optional<double> dragFraction;

    void mouseDown(Point local) override;
    void mouseDragged(Point local) override;
    void mouseUp(Point local) override;
    PointerCursor cursor() const override { return PointerCursor::pointingHand; }
    // A click seeks even when the panel's window is not the active one.
    bool acceptsFirstMouse() const { return true; }

    // The slider as assistive technology reads it.
    double accessibilityValue() const { return elapsed; }
    double accessibilityMinValue() const { return 0; }
    double accessibilityMaxValue() const { return duration; }
    std::string accessibilityValueDescription() const;
    // Seek 10 s forward or back; false (and nothing happens) without a duration or a handler.
    bool accessibilityIncrement();
    bool accessibilityDecrement();

private:
    double fractionAt(Point local) const;
    void updateDrag(Point local);
    bool commitStep(double seconds);
};

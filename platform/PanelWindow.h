#pragma once

#include "platform/Canvas.h"
#include "platform/Rect.h"

#include <functional>
#include <memory>

namespace platform {

// Per-frame callbacks in step with the display's refresh. While paused it makes no frames and
// no wake-ups. Main thread.
class DisplayLink {
public:
    virtual ~DisplayLink() = default;
    virtual bool paused() const = 0;
    virtual void setPaused(bool paused) = 0;
    virtual void setFrameRateRange(double minimum, double maximum, double preferred) = 0;
    // Stops for good; the callback is never called again.
    virtual void invalidate() = 0;
};

// What the pointer does over the panel, in view coordinates (y down, origin at the window's
// top-left corner).
struct PanelPointerHandlers {
    std::function<void(Point)> mouseDown;
    std::function<void(Point)> mouseDragged;
    std::function<void(Point)> mouseUp;
    std::function<void(Point)> secondaryClick; // the contextual menu
};

// The borderless window that shows the notch: never focused, never in the task bar, above
// normal windows, on every workspace. Clicks reach it only inside its input region. Main thread.
class PanelWindow {
public:
    virtual ~PanelWindow() = default;
    // Screen coordinates, bottom-left origin.
    virtual void setFrame(const Rect& screenFrame) = 0;
    virtual Rect frame() const = 0;
    // Whether clicks stop at the panel, and where: `region` in view coordinates. Without it the
    // panel lets every click through to the windows below.
    virtual void setAcceptsMouse(bool accepts, const Rect& region) = 0;
    virtual bool acceptsMouse() const = 0;
    // The part that shows anything, in view coordinates: without a compositor the window is cut
    // to it so no black rectangle shows around the panel.
    virtual void setVisibleRegion(const Rect& region) = 0;
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;
    virtual bool visible() const = 0;
    // The drawing of the whole window; called when the window needs painting.
    virtual void setContent(std::function<void(Canvas&)> draw) = 0;
    virtual void setNeedsDisplay() = 0;
    // Only `area` (view coordinates) is painted again: the drawing is clipped to what changed,
    // so four moving bars cost four bars, not the whole window.
    virtual void setNeedsDisplay(const Rect& area) = 0;
    virtual void setPointerHandlers(PanelPointerHandlers handlers) = 0;
    // Assistive technology's name for the panel.
    virtual void setAccessibilityLabel(const std::string& label) = 0;
    // A point in screen coordinates in view coordinates.
    virtual Point convertFromScreen(Point screenPoint) const = 0;
    // Frames of the display the panel is on, calling `frame` with the time on the media clock
    // at which the frame will be shown. Starts paused.
    virtual std::unique_ptr<DisplayLink> makeDisplayLink(std::function<void(double)> frame) = 0;
};

// Makes panels; the controller makes one for the whole run.
class Panels {
public:
    virtual ~Panels() = default;
    virtual std::unique_ptr<PanelWindow> makePanel() = 0;
};

} // namespace platform

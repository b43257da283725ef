#pragma once

#include "platform/PanelWindow.h"

#include <memory>
#include <optional>

typedef struct _GdkDisplay GdkDisplay;
typedef struct _GtkWidget GtkWidget;

namespace platform::linux_impl {

class CairoResources;
class PanelSurfacePointer;

// The notch's window in GTK.
//
// X11: an override-redirect popup (no window manager decorates, moves, focuses or lists it,
// and it stays on every workspace), with an RGBA visual while a compositor runs so the corners
// around the notch are transparent. Without a compositor the window is cut to the visible
// region instead (the bounding shape), or its transparent parts would show black; the panel
// follows the compositor coming and going. Clicks pass through everything but the input region
// (the input shape), which is set again after every map because mapping resets it.
//
// Wayland: a layer-shell surface on the overlay layer, anchored to the top edge, above the
// desktop's bars (exclusive zone -1), never taking the keyboard; moved by margins. The same
// input region.
//
// Drawing: the content function paints on a CairoCanvas on every draw, with one set of canvas
// resources for the window's life. Pointer presses, drags and releases go to the handlers in
// view coordinates; motion over the panel also goes to the surface pointer when there is one.
// Main thread only.
class GtkPanelWindow : public PanelWindow {
public:
    // `surfacePointer` (may be null) hears where the pointer is over the panel; it must outlive
    // the panel.
    GtkPanelWindow(GdkDisplay* display, PanelSurfacePointer* surfacePointer);
    ~GtkPanelWindow() override;
    GtkPanelWindow(const GtkPanelWindow&) = delete;
    GtkPanelWindow& operator=(const GtkPanelWindow&) = delete;

    void setFrame(const Rect& screenFrame) override;
    Rect frame() const override { return frame_; }
    void setAcceptsMouse(bool accepts, const Rect& region) override;
    bool acceptsMouse() const override { return acceptsMouse_; }
    void setVisibleRegion(const Rect& region) override;
    void orderFront() override;
    void orderOut() override;
    bool visible() const override;
    void setContent(std::function<void(Canvas&)> draw) override;
    void setNeedsDisplay() override;
    void setNeedsDisplay(const Rect& area) override;
    void setPointerHandlers(PanelPointerHandlers handlers) override;
    void setAccessibilityLabel(const std::string& label) override;
    Point convertFromScreen(Point screenPoint) const override;
    std::unique_ptr<DisplayLink> makeDisplayLink(std::function<void(double)> frame) override;

    // The toplevel window, for tests and diagnostics.
    GtkWidget* window() const { return window_; }

private:
    struct Callbacks;

    void configureForWayland();
    void useVisualForCompositing();
    void compositingChanged();
    void placeOnX11(const Rect& gdkFrame);
    void placeOnWayland(const Rect& gdkFrame);
    // The input and bounding shapes; both need the mapped window.
    void applyShapes();
    void applyBoundingShape();
    Point screenPointFromView(Point view) const;

    GdkDisplay* display_;
    PanelSurfacePointer* surfacePointer_;
    bool wayland_ = false;
    bool layerShell_ = false;
    GtkWidget* window_ = nullptr;
    GtkWidget* area_ = nullptr;
    std::shared_ptr<CairoResources> resources_;
    Rect frame_;
    bool acceptsMouse_ = false;
    Rect inputRegion_;
    std::optional<Rect> visibleRegion_;
    std::function<void(Canvas&)> content_;
    PanelPointerHandlers handlers_;
};

} // namespace platform::linux_impl

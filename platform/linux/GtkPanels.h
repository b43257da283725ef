#pragma once

#include "platform/PanelWindow.h"

typedef struct _GdkDisplay GdkDisplay;

namespace platform::linux_impl {

class PanelSurfacePointer;

// Makes GtkPanelWindows on one display; each reports pointer motion to the surface pointer
// (may be null, which must outlive the panels).
class GtkPanels : public Panels {
public:
    GtkPanels(GdkDisplay* display, PanelSurfacePointer* surfacePointer);
    std::unique_ptr<PanelWindow> makePanel() override;

private:
    GdkDisplay* display_;
    PanelSurfacePointer* surfacePointer_;
};

} // namespace platform::linux_impl

/*
 * Builds each panel window from the one stored display and surface pointer; the caller owns the
 * result, and nothing is kept here.
 */
#include "platform/linux/GtkPanels.h"

#include "platform/linux/GtkPanelWindow.h"

namespace platform::linux_impl {

GtkPanels::GtkPanels(GdkDisplay* display, PanelSurfacePointer* surfacePointer)
    : display_(display), surfacePointer_(surfacePointer) {}

std::unique_ptr<PanelWindow> GtkPanels::makePanel() {
    return std::make_unique<GtkPanelWindow>(display_, surfacePointer_);
}

} // namespace platform::linux_impl

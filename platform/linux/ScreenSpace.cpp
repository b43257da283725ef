#include "platform/linux/ScreenSpace.h"

#include <gdk/gdk.h>

namespace platform::linux_impl {

Point ScreenSpace::screenFromGdk(Point gdk) const {
    return {gdk.x - primary.x, primary.maxY() - gdk.y};
}

Rect ScreenSpace::screenFromGdk(const Rect& gdk) const {
    return {gdk.x - primary.x, primary.maxY() - gdk.maxY(), gdk.width, gdk.height};
}

Rect ScreenSpace::gdkFromScreen(const Rect& screen) const {
    return {screen.x + primary.x, primary.maxY() - screen.maxY(), screen.width, screen.height};
}

Rect ScreenSpace::displayFromGdk(const Rect& gdk) const {
    return {gdk.x - primary.x, gdk.y - primary.y, gdk.width, gdk.height};
}

GdkMonitor* ScreenSpace::primaryMonitor(GdkDisplay* display) {
    if (!display)
        return nullptr;
    if (GdkMonitor* primary = gdk_display_get_primary_monitor(display))
        return primary;
    return gdk_display_get_n_monitors(display) > 0 ? gdk_display_get_monitor(display, 0) : nullptr;
}

ScreenSpace ScreenSpace::of(GdkDisplay* display) {
    GdkMonitor* monitor = primaryMonitor(display);
    if (!monitor)
        return {};
    GdkRectangle geometry{};
    gdk_monitor_get_geometry(monitor, &geometry);
    return {Rect{static_cast<double>(geometry.x), static_cast<double>(geometry.y),
                 static_cast<double>(geometry.width), static_cast<double>(geometry.height)}};
}

} // namespace platform::linux_impl

/*
 * Converts points and rectangles between device pixels, GDK coordinates and the two systems based
 * on the primary display. The conversions use nothing but the stored rectangle and scale, so a
 * value made by of goes stale when the monitor layout changes.
 */
#include "platform/linux/ScreenSpace.h"

#include <gdk/gdk.h>

namespace platform::linux_impl {

Point ScreenSpace::screenFromGdk(Point gdk) const {
    return {gdk.x - primary.x, primary.maxY() - gdk.y};
}

Rect ScreenSpace::screenFromGdk(const Rect& gdk) const {
    // Flipping y makes the lower edge the origin: with a primary display at 0,0 and 1080 high, a
    // rectangle at y 100 with height 50 lands at 1080 - 150 = 930. gdkFromScreen reverses this.
    return {gdk.x - primary.x, primary.maxY() - gdk.maxY(), gdk.width, gdk.height};
}

Rect ScreenSpace::gdkFromScreen(const Rect& screen) const {
    return {screen.x + primary.x, primary.maxY() - screen.maxY(), screen.width, screen.height};
}

Rect ScreenSpace::displayFromGdk(const Rect& gdk) const {
    return {gdk.x - primary.x, gdk.y - primary.y, gdk.width, gdk.height};
}

Point ScreenSpace::gdkFromDevice(Point device) const {
    return {device.x / scale, device.y / scale};
}

Rect ScreenSpace::gdkFromDevice(const Rect& device) const {
    return {device.x / scale, device.y / scale, device.width / scale, device.height / scale};
}

Point ScreenSpace::deviceFromGdk(Point gdk) const {
    return {gdk.x * scale, gdk.y * scale};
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
    const int scale = gdk_monitor_get_scale_factor(monitor);
    // The scale is a divisor in gdkFromDevice, so zero or less becomes 1.0.
    return {Rect{static_cast<double>(geometry.x), static_cast<double>(geometry.y),
                 static_cast<double>(geometry.width), static_cast<double>(geometry.height)},
            scale > 0 ? static_cast<double>(scale) : 1.0};
}

} // namespace platform::linux_impl

#pragma once

#include "platform/Rect.h"

typedef struct _GdkDisplay GdkDisplay;
typedef struct _GdkMonitor GdkMonitor;

namespace platform::linux_impl {

// The three coordinate systems of the desktop and how they map onto one another:
// - GDK's: origin at the top-left corner of the whole desktop, y downward, in logical pixels;
// - screen coordinates: origin at the bottom-left corner of the primary display, y upward
//   (window frames and pointer positions);
// - global display coordinates: origin at the top-left corner of the primary display, y
//   downward (display bounds).
// One layout of the primary display fixes all of them, so the panel and the screen list always
// agree on where things are. The X server itself speaks device pixels (root coordinates): at a
// scale of 2 each GDK pixel is two of them, so whatever comes from our own X connections is
// divided by the scale before it meets anything GDK measured.
struct ScreenSpace {
    Rect primary;     // the primary display in GDK coordinates
    double scale = 1; // device pixels per GDK pixel

    Point gdkFromDevice(Point device) const;
    Rect gdkFromDevice(const Rect& device) const;
    Point deviceFromGdk(Point gdk) const;

    Point screenFromGdk(Point gdk) const;
    Rect screenFromGdk(const Rect& gdk) const;
    Rect gdkFromScreen(const Rect& screen) const;
    Rect displayFromGdk(const Rect& gdk) const;

    // The layout of the display's primary monitor; an empty primary rectangle when there is no
    // monitor at all.
    static ScreenSpace of(GdkDisplay* display);
    // The monitor marked primary, else the first one (Wayland marks none); null without any.
    static GdkMonitor* primaryMonitor(GdkDisplay* display);
};

} // namespace platform::linux_impl

#pragma once

#include "platform/PanelWindow.h"

#include <functional>
#include <memory>

typedef struct _GtkWidget GtkWidget;

namespace platform::linux_impl {

// Frames of a panel's display from GDK's frame clock: while unpaused and the panel is on
// screen, a tick callback on the panel calls `frame` once per refresh with the predicted
// presentation time (CLOCK_MONOTONIC seconds, the media clock), else the frame time. GDK runs
// no frames for a window that is not mapped, yet the frame callback is what shows the panel,
// so while the panel is off screen a timer at the display's refresh interval stands in. Paused,
// neither exists: no frames, no wake-ups. Main thread only.
class GtkDisplayLink : public DisplayLink {
public:
    // `widget` is the panel's drawing (referenced while the link lives); `refreshRate` tells
    // the display's frames per second, for the stand-in timer.
    GtkDisplayLink(GtkWidget* widget, std::function<void(double)> frame,
                   std::function<double()> refreshRate);
    ~GtkDisplayLink() override;
    GtkDisplayLink(const GtkDisplayLink&) = delete;
    GtkDisplayLink& operator=(const GtkDisplayLink&) = delete;

    bool paused() const override;
    void setPaused(bool paused) override;
    // GDK sets the pace; a preferred rate below the display's skips frames to match it.
    void setFrameRateRange(double minimum, double maximum, double preferred) override;
    void invalidate() override;

private:
    // Shared with the GLib callbacks, so that a link destroyed from inside its own frame
    // callback stays valid until that callback has returned.
    class Driver;
    std::shared_ptr<Driver> driver_;
};

} // namespace platform::linux_impl

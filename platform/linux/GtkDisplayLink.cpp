#include "platform/linux/GtkDisplayLink.h"

#include <algorithm>
#include <cmath>
#include <gtk/gtk.h>
#include <limits>
#include <utility>

namespace platform::linux_impl {

namespace {

double monotonicSeconds(gint64 microseconds) {
    return static_cast<double>(microseconds) / 1e6;
}

// When GDK expects the frame being prepared to reach the screen; the frame's start time when
// it has no prediction (no compositor timing, the first frames).
double presentationTime(GdkFrameClock* clock) {
    GdkFrameTimings* timings = gdk_frame_clock_get_current_timings(clock);
    const gint64 predicted =
        timings ? gdk_frame_timings_get_predicted_presentation_time(timings) : 0;
    return monotonicSeconds(predicted > 0 ? predicted : gdk_frame_clock_get_frame_time(clock));
}

} // namespace

class GtkDisplayLink::Driver : public std::enable_shared_from_this<Driver> {
public:
    Driver(GtkWidget* widget, std::function<void(double)> frame,
           std::function<double()> refreshRate)
        : widget_(GTK_WIDGET(g_object_ref(widget))), frame_(std::move(frame)),
          refreshRate_(std::move(refreshRate)) {
        mapHandler_ = g_signal_connect(widget_, "map", G_CALLBACK(onVisibilityChanged), this);
        unmapHandler_ = g_signal_connect(widget_, "unmap", G_CALLBACK(onVisibilityChanged), this);
    }
    ~Driver() {
        invalidate();
        g_object_unref(widget_);
    }

    bool paused() const { return paused_; }

    void setPaused(bool paused) {
        paused_ = paused;
        update();
    }

    void setPreferredRate(double preferred) {
        preferred_ = std::isfinite(preferred) && preferred > 0 ? preferred : 0;
    }

    void invalidate() {
        invalid_ = true;
        update();
        for (gulong* handler : {&mapHandler_, &unmapHandler_})
            if (*handler)
                g_signal_handler_disconnect(widget_, std::exchange(*handler, 0));
    }

private:
    // Runs the source that fits the state: the tick callback on screen, the timer off screen,
    // nothing when paused or ended.
    void update() {
        const bool running = !paused_ && !invalid_;
        const bool onScreen = gtk_widget_get_mapped(widget_);
        if (running && onScreen && !tickId_)
            tickId_ = gtk_widget_add_tick_callback(widget_, onTick, this, nullptr);
        if (!(running && onScreen) && tickId_)
            gtk_widget_remove_tick_callback(widget_, std::exchange(tickId_, 0));
        if (running && !onScreen && !timerId_)
            timerId_ = g_timeout_add(timerInterval(), onTimer, this);
        if (!(running && !onScreen) && timerId_)
            g_source_remove(std::exchange(timerId_, 0));
    }

    guint timerInterval() const {
        double rate = refreshRate_ ? refreshRate_() : 60;
        if (!(rate > 0))
            rate = 60;
        if (preferred_ > 0)
            rate = std::min(rate, preferred_);
        return static_cast<guint>(std::clamp(std::lround(1000.0 / rate), 1L, 1000L));
    }

    void deliver(double time) {
        // Frames never go back in time, also when the source changes between tick and timer.
        time = std::max(time, lastFrame_);
        if (preferred_ > 0 && time - lastFrame_ < 0.75 / preferred_)
            return; // the display runs faster than asked for
        lastFrame_ = time;
        auto keep = shared_from_this(); // the frame callback may end the link
        frame_(time);
    }

    static void onVisibilityChanged(GtkWidget*, gpointer self) {
        static_cast<Driver*>(self)->update();
    }

    static gboolean onTick(GtkWidget*, GdkFrameClock* clock, gpointer self) {
        auto* driver = static_cast<Driver*>(self);
        if (driver->tickId_)
            driver->deliver(presentationTime(clock));
        // Removal is always by id (update()), so GTK never drops an id we still hold.
        return G_SOURCE_CONTINUE;
    }

    static gboolean onTimer(gpointer self) {
        auto* driver = static_cast<Driver*>(self);
        driver->deliver(monotonicSeconds(g_get_monotonic_time()));
        return G_SOURCE_CONTINUE;
    }

    GtkWidget* widget_;
    std::function<void(double)> frame_;
    std::function<double()> refreshRate_;
    bool paused_ = true;
    bool invalid_ = false;
    double preferred_ = 0;
    double lastFrame_ = -std::numeric_limits<double>::infinity();
    guint tickId_ = 0;
    guint timerId_ = 0;
    gulong mapHandler_ = 0;
    gulong unmapHandler_ = 0;
};

GtkDisplayLink::GtkDisplayLink(GtkWidget* widget, std::function<void(double)> frame,
                               std::function<double()> refreshRate)
    : driver_(std::make_shared<Driver>(widget, std::move(frame), std::move(refreshRate))) {}

GtkDisplayLink::~GtkDisplayLink() {
    driver_->invalidate();
}

bool GtkDisplayLink::paused() const {
    return driver_->paused();
}

void GtkDisplayLink::setPaused(bool paused) {
    driver_->setPaused(paused);
}

void GtkDisplayLink::setFrameRateRange(double, double, double preferred) {
    driver_->setPreferredRate(preferred);
}

void GtkDisplayLink::invalidate() {
    driver_->invalidate();
}

} // namespace platform::linux_impl

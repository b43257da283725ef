/*
 * Answers queries about the connected monitors and tells observers when they change. Queries read
 * GDK afresh each time: monitorsInOrder() picks the order and describe() converts each monitor
 * through one ScreenSpace. Changes arrive as display signals, monitor property signals or X11 root
 * window events, and all end in scheduleChange(), which queues a single idle callback. The
 * destructor takes back each of these registrations, since they all carry a pointer to this
 * object.
 */
#include "platform/linux/GdkScreens.h"

#include "platform/linux/ScreenSpace.h"

#include <algorithm>
#include <cmath>
#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#include <string_view>

namespace platform::linux_impl {

namespace {

Rect rectOf(const GdkRectangle& r) {
    return {static_cast<double>(r.x), static_cast<double>(r.y), static_cast<double>(r.width),
            static_cast<double>(r.height)};
}

// The connector name ("eDP-1": GDK's model on X11), else the model; "display N" without either.
std::string monitorName(GdkMonitor* monitor, int index) {
    // An empty string counts as missing, as does null. With neither name, index 0 gives "display
    // 1".
    if (const char* model = gdk_monitor_get_model(monitor); model && *model)
        return model;
    if (const char* maker = gdk_monitor_get_manufacturer(monitor); maker && *maker)
        return maker;
    return "display " + std::to_string(index + 1);
}

// Matches the start of the name, case included: "eDP-1" is built in, while "DP-1" and "HDMI-1" are
// not.
bool isBuiltInConnector(std::string_view name) {
    for (std::string_view prefix : {"eDP", "LVDS", "DSI"})
        if (name.starts_with(prefix))
            return true;
    return false;
}

int framesPerSecond(GdkMonitor* monitor) {
    const int millihertz = gdk_monitor_get_refresh_rate(monitor);
    if (millihertz <= 0)
        return 60; // unknown: virtual displays report none
    // GDK reports thousandths of a hertz: 59940 becomes 59.94 and rounds to 60. The lower bound
    // keeps a rate under half a hertz from becoming 0.
    return std::max(1, static_cast<int>(std::lround(millihertz / 1000.0)));
}

// Primary first, then the others in GDK's order.
std::vector<GdkMonitor*> monitorsInOrder(GdkDisplay* display) {
    std::vector<GdkMonitor*> monitors;
    GdkMonitor* primary = ScreenSpace::primaryMonitor(display);
    if (primary)
        monitors.push_back(primary);
    const int count = gdk_display_get_n_monitors(display);
    // Skipping the primary here keeps it from being listed twice. Without a primary, the list is
    // simply GDK's order.
    for (int i = 0; i < count; ++i)
        if (GdkMonitor* monitor = gdk_display_get_monitor(display, i); monitor != primary)
            monitors.push_back(monitor);
    return monitors;
}

#ifdef GDK_WINDOWING_X11
// Where desktop panels announce the space they leave free.
bool isWorkAreaProperty(GdkDisplay* display, Atom atom) {
    const char* name = gdk_x11_get_xatom_name_for_display(display, atom);
    if (!name)
        return false;
    const std::string_view property(name);
    // The last name is a prefix because a desktop number follows it, as in "_GTK_WORKAREAS_D0".
    return property == "_NET_WORKAREA" || property == "_NET_CURRENT_DESKTOP" ||
           property.starts_with("_GTK_WORKAREAS_D");
}
#endif

} // namespace

// Being nested, these functions can reach the private members; each gets its GdkScreens back from
// the user data pointer.
struct GdkScreens::Callbacks {
    static void monitorAdded(GdkDisplay*, GdkMonitor* monitor, gpointer self) {
        auto* screens = static_cast<GdkScreens*>(self);
        screens->watchMonitor(monitor);
        screens->scheduleChange();
    }
    static void monitorRemoved(GdkDisplay*, GdkMonitor* monitor, gpointer self) {
        auto* screens = static_cast<GdkScreens*>(self);
        screens->forgetMonitor(monitor);
        screens->scheduleChange();
    }
    static void monitorChanged(GdkMonitor*, GParamSpec*, gpointer self) {
        static_cast<GdkScreens*>(self)->scheduleChange();
    }
    static gboolean idle(gpointer self) {
        auto* screens = static_cast<GdkScreens*>(self);
        // Cleared before the observers run, so a change they cause can queue a new callback, and a
        // destructor run by one of them does not remove the source now being dispatched.
        screens->idle_ = 0;
        screens->observers_.call(); // may destroy the screens: touch nothing after
        return G_SOURCE_REMOVE;
    }
#ifdef GDK_WINDOWING_X11
    static GdkFilterReturn rootEvent(GdkXEvent* native, GdkEvent*, gpointer self) {
        auto* screens = static_cast<GdkScreens*>(self);
        const auto* event = static_cast<const XEvent*>(native);
        // The type is checked first because xproperty is meaningful only for a PropertyNotify
        // event.
        if (event->type == PropertyNotify &&
            isWorkAreaProperty(screens->display_, event->xproperty.atom))
            screens->scheduleChange();
        // The filter only looks on; GDK still has to handle the event itself.
        return GDK_FILTER_CONTINUE;
    }
#endif
};

GdkScreens::GdkScreens(GdkDisplay* display, const std::filesystem::path& systemRoot)
    : display_(GDK_DISPLAY(g_object_ref(display))), notch_(readAppleNotch(systemRoot)) {
    g_signal_connect(display_, "monitor-added", G_CALLBACK(Callbacks::monitorAdded), this);
    g_signal_connect(display_, "monitor-removed", G_CALLBACK(Callbacks::monitorRemoved), this);
    const int count = gdk_display_get_n_monitors(display_);
    // "monitor-added" reports later arrivals only, so the monitors already present are picked up
    // here.
    for (int i = 0; i < count; ++i)
        watchMonitor(gdk_display_get_monitor(display_, i));
    watchWorkArea();
}

GdkScreens::~GdkScreens() {
    // A callback still queued would otherwise run with a dangling pointer.
    if (idle_)
        g_source_remove(idle_);
#ifdef GDK_WINDOWING_X11
    if (filteringRoot_)
        gdk_window_remove_filter(gdk_get_default_root_window(), Callbacks::rootEvent, this);
#endif
    // forgetMonitor() erases the entry it is given, which is what ends this loop.
    while (!watched_.empty())
        forgetMonitor(watched_.back());
    g_signal_handlers_disconnect_by_data(display_, this);
    g_object_unref(display_);
}

void GdkScreens::watchMonitor(GdkMonitor* monitor) {
    // Watching a monitor twice would connect its handlers twice and take a second reference.
    if (std::find(watched_.begin(), watched_.end(), monitor) != watched_.end())
        return;
    watched_.push_back(GDK_MONITOR(g_object_ref(monitor)));
    for (const char* property :
         {"notify::geometry", "notify::workarea", "notify::scale-factor", "notify::refresh-rate"})
        g_signal_connect(monitor, property, G_CALLBACK(Callbacks::monitorChanged), this);
}

void GdkScreens::forgetMonitor(GdkMonitor* monitor) {
    auto found = std::find(watched_.begin(), watched_.end(), monitor);
    if (found == watched_.end())
        return;
    // Matching on this as the data removes all four property handlers at once. It happens while
    // our reference still keeps the monitor alive.
    g_signal_handlers_disconnect_by_data(monitor, this);
    g_object_unref(monitor);
    watched_.erase(found);
}

void GdkScreens::watchWorkArea() {
#ifdef GDK_WINDOWING_X11
    // A build with X11 support can also run on Wayland, where there is no X root window to watch.
    if (!GDK_IS_X11_DISPLAY(display_))
        return;
    GdkWindow* root = gdk_screen_get_root_window(gdk_display_get_default_screen(display_));
    // Setting events replaces the whole mask, so the present one is read and extended.
    gdk_window_set_events(
        root, static_cast<GdkEventMask>(gdk_window_get_events(root) | GDK_PROPERTY_CHANGE_MASK));
    gdk_window_add_filter(root, Callbacks::rootEvent, this);
    filteringRoot_ = true;
#endif
}

void GdkScreens::scheduleChange() {
    // A nonzero idle_ means a callback is already queued: five signals before the loop is idle
    // give one call. With no observers nothing is queued.
    if (!idle_ && !observers_.empty())
        idle_ = g_idle_add(Callbacks::idle, this);
}

GdkMonitor* GdkScreens::builtInMonitor() const {
    const int count = gdk_display_get_n_monitors(display_);
    for (int i = 0; i < count; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display_, i);
        // The first monitor with a matching connector name wins, even when others are connected.
        if (const char* model = gdk_monitor_get_model(monitor); model && isBuiltInConnector(model))
            return monitor;
    }
    // Wayland names no connectors; a laptop without an external display has one monitor.
    return count == 1 ? gdk_display_get_monitor(display_, 0) : nullptr;
}

Screen GdkScreens::describe(GdkMonitor* monitor, int index, const ScreenSpace& space) const {
    GdkRectangle geometry{};
    GdkRectangle workarea{};
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &workarea);
    Screen screen;
    screen.name = monitorName(monitor, index);
    screen.frame = space.screenFromGdk(rectOf(geometry));
    screen.visibleFrame = space.screenFromGdk(rectOf(workarea));
    screen.maximumFramesPerSecond = framesPerSecond(monitor);
    screen.displayBounds = space.displayFromGdk(rectOf(geometry));
    // The built-in monitor is looked up only if a notch was found at construction, so a sole
    // external monitor gets none on other machines.
    if (notch_ && monitor == builtInMonitor())
        applyNotch(screen, *notch_, gdk_monitor_get_scale_factor(monitor));
    return screen;
}

std::vector<Screen> GdkScreens::screens() {
    const ScreenSpace space = ScreenSpace::of(display_);
    std::vector<Screen> result;
    int index = 0;
    // The index counts positions in this order, not GDK's, so an unnamed primary monitor becomes
    // "display 1".
    for (GdkMonitor* monitor : monitorsInOrder(display_))
        result.push_back(describe(monitor, index++, space));
    return result;
}

std::optional<Screen> GdkScreens::mainScreen() {
    // The panel belongs on the primary display, which is the first one.
    auto all = screens();
    // No monitors at all is a valid state, for which the caller gets an empty optional.
    if (all.empty())
        return std::nullopt;
    return all.front();
}

Subscription GdkScreens::observeChanges(std::function<void()> changed) {
    return observers_.add(std::move(changed));
}

} // namespace platform::linux_impl

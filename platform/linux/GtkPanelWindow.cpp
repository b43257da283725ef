/*
 * Puts a drawn panel on screen as an undecorated GTK window holding one drawing area: a popup on
 * X11, a layer-shell surface on Wayland where the compositor supports it. The functions in
 * Callbacks receive GTK's signals and pass them to the content function, the pointer handlers and
 * the surface pointer. setFrame keeps the frame in screen coordinates, whose y grows upwards, and
 * converts it for GDK before placing the window. Input and visible regions are stored when set but
 * reach the server only while the window is mapped, so the map event applies them again.
 */
#include "platform/linux/GtkPanelWindow.h"

#include "platform/linux/CairoCanvas.h"
#include "platform/linux/CairoResources.h"
#include "platform/linux/GdkDisplayKind.h"
#include "platform/linux/GtkDisplayLink.h"
#include "platform/linux/PanelSurfacePointer.h"
#include "platform/linux/ScreenSpace.h"

#include <cmath>
#include <gtk-layer-shell.h>
#include <gtk/gtk.h>

namespace platform::linux_impl {

namespace {

struct RegionDeleter {
    void operator()(cairo_region_t* region) const { cairo_region_destroy(region); }
};
using RegionPtr = std::unique_ptr<cairo_region_t, RegionDeleter>;

// The whole pixels that cover the rectangle; an empty region for an empty rectangle.
RegionPtr regionCovering(const Rect& rect) {
    // Written as a negated test so that a size that is not a number counts as empty too.
    if (!(rect.width > 0 && rect.height > 0))
        return RegionPtr(cairo_region_create());
    // Edges are rounded outwards: x 10.4 with width 5.2 ends at 15.6, so the region runs from 10
    // to 16 and is 6 pixels wide.
    const int left = static_cast<int>(std::floor(rect.minX()));
    const int top = static_cast<int>(std::floor(rect.minY()));
    const cairo_rectangle_int_t pixels{left, top, static_cast<int>(std::ceil(rect.maxX())) - left,
                                       static_cast<int>(std::ceil(rect.maxY())) - top};
    return RegionPtr(cairo_region_create_rectangle(&pixels));
}

// The frames per second of the display showing the widget (the primary one before it shows).
double refreshRateOf(GtkWidget* widget) {
    GdkDisplay* display = gtk_widget_get_display(widget);
    GdkWindow* window = gtk_widget_get_window(widget);
    GdkMonitor* monitor = window ? gdk_display_get_monitor_at_window(display, window)
                                 : ScreenSpace::primaryMonitor(display);
    // GDK reports 59940 for 59.94 frames per second and 0 when it does not know the rate; 60
    // stands in for that and for a missing monitor.
    const int millihertz = monitor ? gdk_monitor_get_refresh_rate(monitor) : 0;
    return millihertz > 0 ? millihertz / 1000.0 : 60.0;
}

int rounded(double value) {
    return static_cast<int>(std::lround(value));
}

} // namespace

// GTK calls these with the panel as user data. As a nested struct they can reach its private
// members, and the destructor disconnects them before the panel goes.
struct GtkPanelWindow::Callbacks {
    static gboolean draw(GtkWidget* widget, cairo_t* cr, gpointer self) {
        auto* panel = static_cast<GtkPanelWindow*>(self);
        CairoCanvas canvas(cr, gtk_widget_get_scale_factor(widget), panel->resources_);
        // Nothing of the last frame may stay behind a shape that got smaller.
        canvas.clear(Rect{0, 0, static_cast<double>(gtk_widget_get_allocated_width(widget)),
                          static_cast<double>(gtk_widget_get_allocated_height(widget))});
        if (panel->content_)
            panel->content_(canvas);
        return TRUE;
    }

    // Regions set while the window was hidden were only stored, and a window made anew has none of
    // the old shapes, so both are sent here.
    static gboolean mapped(GtkWidget*, GdkEvent*, gpointer self) {
        static_cast<GtkPanelWindow*>(self)->applyShapes();
        return FALSE;
    }

    static void compositingChanged(GdkScreen*, gpointer self) {
        static_cast<GtkPanelWindow*>(self)->compositingChanged();
    }

    static gboolean buttonPressed(GtkWidget*, GdkEventButton* event, gpointer self) {
        auto* panel = static_cast<GtkPanelWindow*>(self);
        // A double click still gives mouseDown twice, because its second press also arrives as a
        // plain GDK_BUTTON_PRESS.
        if (event->type != GDK_BUTTON_PRESS) // GDK adds double- and triple-click events
            return TRUE;
        const Point point{event->x, event->y};
        if (event->button == GDK_BUTTON_PRIMARY && panel->handlers_.mouseDown)
            panel->handlers_.mouseDown(point);
        else if (event->button == GDK_BUTTON_SECONDARY && panel->handlers_.secondaryClick)
            panel->handlers_.secondaryClick(point);
        return TRUE;
    }

    static gboolean buttonReleased(GtkWidget*, GdkEventButton* event, gpointer self) {
        auto* panel = static_cast<GtkPanelWindow*>(self);
        if (event->button == GDK_BUTTON_PRIMARY && panel->handlers_.mouseUp)
            panel->handlers_.mouseUp(Point{event->x, event->y});
        return TRUE;
    }

    static gboolean moved(GtkWidget*, GdkEventMotion* event, gpointer self) {
        auto* panel = static_cast<GtkPanelWindow*>(self);
        const Point point{event->x, event->y};
        // The surface pointer is told screen coordinates, while the handlers get the area's own,
        // with y growing downwards.
        if (panel->surfacePointer_)
            panel->surfacePointer_->pointerMoved(panel->screenPointFromView(point));
        // Motion counts as a drag only while the primary button is held; plain hovering reaches
        // the surface pointer alone.
        if ((event->state & GDK_BUTTON1_MASK) && panel->handlers_.mouseDragged)
            panel->handlers_.mouseDragged(point);
        return TRUE;
    }

    // Reports the position as soon as the pointer comes in, without waiting for its first motion.
    static gboolean entered(GtkWidget*, GdkEventCrossing* event, gpointer self) {
        auto* panel = static_cast<GtkPanelWindow*>(self);
        if (panel->surfacePointer_)
            panel->surfacePointer_->pointerMoved(panel->screenPointFromView({event->x, event->y}));
        return FALSE;
    }

    static gboolean left(GtkWidget*, GdkEventCrossing* event, gpointer self) {
        auto* panel = static_cast<GtkPanelWindow*>(self);
        // GDK_NOTIFY_INFERIOR means the pointer went into a child window of the area, so it is
        // still over the panel.
        if (panel->surfacePointer_ && event->detail != GDK_NOTIFY_INFERIOR)
            panel->surfacePointer_->pointerLeft();
        return FALSE;
    }
};

// The surface pointer is borrowed and may be null; the callbacks test it before each use.
GtkPanelWindow::GtkPanelWindow(GdkDisplay* display, PanelSurfacePointer* surfacePointer)
    : display_(display), surfacePointer_(surfacePointer), wayland_(isWaylandDisplay(display)),
      resources_(std::make_shared<CairoResources>()) {
    // On X11 a popup bypasses the window manager, so the panel stays where it is moved to. On
    // Wayland a toplevel is what layer shell turns into its surface.
    window_ = gtk_window_new(wayland_ ? GTK_WINDOW_TOPLEVEL : GTK_WINDOW_POPUP);
    gtk_window_set_screen(GTK_WINDOW(window_), gdk_display_get_default_screen(display_));
    gtk_window_set_title(GTK_WINDOW(window_), "Noctavel");
    gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
    // Otherwise the theme would paint a window background behind the panel's transparent parts.
    gtk_widget_set_app_paintable(window_, TRUE);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window_), TRUE);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(window_), TRUE);
    // Neither a click on the panel nor its appearing may take the keyboard from the window in use.
    gtk_window_set_accept_focus(GTK_WINDOW(window_), FALSE);
    gtk_window_set_focus_on_map(GTK_WINDOW(window_), FALSE);
    gtk_window_set_keep_above(GTK_WINDOW(window_), TRUE);
    gtk_window_set_type_hint(GTK_WINDOW(window_), GDK_WINDOW_TYPE_HINT_DOCK);
    // The visual and the layer-shell role both have to be settled before the window is realized,
    // so they come ahead of anything that shows it.
    useVisualForCompositing();
    if (wayland_)
        configureForWayland();

    area_ = gtk_drawing_area_new();
    gtk_widget_add_events(area_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                     GDK_POINTER_MOTION_MASK | GDK_ENTER_NOTIFY_MASK |
                                     GDK_LEAVE_NOTIFY_MASK);
    g_signal_connect(area_, "draw", G_CALLBACK(Callbacks::draw), this);
    g_signal_connect(area_, "button-press-event", G_CALLBACK(Callbacks::buttonPressed), this);
    g_signal_connect(area_, "button-release-event", G_CALLBACK(Callbacks::buttonReleased), this);
    g_signal_connect(area_, "motion-notify-event", G_CALLBACK(Callbacks::moved), this);
    g_signal_connect(area_, "enter-notify-event", G_CALLBACK(Callbacks::entered), this);
    g_signal_connect(area_, "leave-notify-event", G_CALLBACK(Callbacks::left), this);
    gtk_container_add(GTK_CONTAINER(window_), area_);
    gtk_widget_show(area_);
    g_signal_connect(window_, "map-event", G_CALLBACK(Callbacks::mapped), this);
    g_signal_connect(gdk_display_get_default_screen(display_), "composited-changed",
                     G_CALLBACK(Callbacks::compositingChanged), this);
}

GtkPanelWindow::~GtkPanelWindow() {
    // The screen outlives the panel, so a handler left on it would call into a destroyed object at
    // the next compositing change. The widgets' handlers go before gtk_widget_destroy, which can
    // emit signals of its own.
    g_signal_handlers_disconnect_by_data(gdk_display_get_default_screen(display_), this);
    g_signal_handlers_disconnect_by_data(area_, this);
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(window_);
}

void GtkPanelWindow::configureForWayland() {
    layerShell_ = gtk_layer_is_supported();
    if (!layerShell_)
        return; // the compositor places a plain window where it likes
    GtkWindow* window = GTK_WINDOW(window_);
    gtk_layer_init_for_window(window);
    gtk_layer_set_namespace(window, "noctavel");
    gtk_layer_set_layer(window, GTK_LAYER_SHELL_LAYER_OVERLAY);
    gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_TOP, TRUE);
    // With -1 the surface ignores the space other surfaces reserve, such as a desktop bar's, so
    // the margins set in placeOnWayland count from the monitor's real edges.
    gtk_layer_set_exclusive_zone(window, -1);
    gtk_layer_set_keyboard_mode(window, GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
}

void GtkPanelWindow::useVisualForCompositing() {
    GdkScreen* screen = gdk_display_get_default_screen(display_);
    GdkVisual* rgba = gdk_screen_get_rgba_visual(screen);
    // Without a compositor transparent pixels are not blended; the system visual is used then, and
    // applyBoundingShape cuts the outline instead.
    const bool alpha = rgba && gdk_screen_is_composited(screen);
    gtk_widget_set_visual(window_, alpha ? rgba : gdk_screen_get_system_visual(screen));
}

void GtkPanelWindow::compositingChanged() {
    if (wayland_)
        return;
    // A window's visual is fixed while it exists on the server: make it anew with the other.
    const bool shown = visible();
    // A window not yet realized has nothing on the server to replace and just takes the new
    // visual.
    if (gtk_widget_get_realized(window_)) {
        gtk_widget_hide(window_);
        gtk_widget_unrealize(window_);
    }
    useVisualForCompositing();
    // The new window knows nothing of the old one's place: without a move the server puts it
    // at the top-left corner. Its shapes follow once it is mapped.
    placeOnX11(ScreenSpace::of(display_).gdkFromScreen(frame_));
    if (shown)
        orderFront();
}

void GtkPanelWindow::setFrame(const Rect& screenFrame) {
    frame_ = screenFrame;
    const Rect gdkFrame = ScreenSpace::of(display_).gdkFromScreen(screenFrame);
    // The area's request changes along with the window, because GTK does not make a window smaller
    // than its content asks for: an old, larger request would hold a shrinking panel open. Sizes
    // stay at least 1, so a width of 0.3, which rounds to 0, becomes 1.
    gtk_widget_set_size_request(area_, std::max(1, rounded(gdkFrame.width)),
                                std::max(1, rounded(gdkFrame.height)));
    if (wayland_)
        placeOnWayland(gdkFrame);
    else
        placeOnX11(gdkFrame);
    gtk_widget_queue_draw(area_);
}

void GtkPanelWindow::placeOnX11(const Rect& gdkFrame) {
    gtk_window_move(GTK_WINDOW(window_), rounded(gdkFrame.x), rounded(gdkFrame.y));
    gtk_window_resize(GTK_WINDOW(window_), std::max(1, rounded(gdkFrame.width)),
                      std::max(1, rounded(gdkFrame.height)));
}

void GtkPanelWindow::placeOnWayland(const Rect& gdkFrame) {
    gtk_window_resize(GTK_WINDOW(window_), std::max(1, rounded(gdkFrame.width)),
                      std::max(1, rounded(gdkFrame.height)));
    if (!layerShell_)
        return;
    GtkWindow* window = GTK_WINDOW(window_);
    // Samples just inside the top edge, halfway across, so a frame that spans two monitors goes to
    // the one holding its middle.
    GdkMonitor* monitor = gdk_display_get_monitor_at_point(display_, rounded(gdkFrame.midX()),
                                                           rounded(gdkFrame.y + 1));
    GdkRectangle area{};
    if (monitor)
        gdk_monitor_get_geometry(monitor, &area);
    // A null monitor leaves the choice of output to the compositor; the geometry is then all
    // zeros, and the margins are the frame's own coordinates.
    gtk_layer_set_monitor(window, monitor);
    gtk_layer_set_margin(window, GTK_LAYER_SHELL_EDGE_TOP, rounded(gdkFrame.y) - area.y);
    // Anchored to the top edge alone, the compositor centres the surface; anything else is
    // placed from the left edge.
    const bool centred = std::abs(gdkFrame.midX() - (area.x + area.width / 2.0)) < 1;
    // On a monitor at x 1920 that is 1920 wide the middle is 2880. A frame at 2680 with width 400
    // is centred there; one at 2000 has its middle at 2200, so it is anchored left with a margin
    // of 2000 - 1920 = 80.
    gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_LEFT, !centred);
    gtk_layer_set_margin(window, GTK_LAYER_SHELL_EDGE_LEFT,
                         centred ? 0 : rounded(gdkFrame.x) - area.x);
}

void GtkPanelWindow::setAcceptsMouse(bool accepts, const Rect& region) {
    if (accepts == acceptsMouse_ && region == inputRegion_)
        return; // shaping costs a round of server requests: only for a change
    // Stored before applyShapes, which does nothing for an unmapped window and reads these again
    // once it is mapped.
    acceptsMouse_ = accepts;
    inputRegion_ = region;
    applyShapes();
}

void GtkPanelWindow::setVisibleRegion(const Rect& region) {
    // As long as no region has been set the two differ, so the first call goes through even with
    // an empty rectangle.
    if (visibleRegion_ == region)
        return;
    visibleRegion_ = region;
    applyShapes();
}

void GtkPanelWindow::applyShapes() {
    if (!gtk_widget_get_mapped(window_))
        return; // applied once mapped
    // A panel that does not accept the mouse gets an empty input region, so clicks pass to
    // whatever lies below it.
    auto input = regionCovering(acceptsMouse_ ? inputRegion_ : Rect{});
    gtk_widget_input_shape_combine_region(window_, input.get());
    if (!wayland_) // Wayland is always composited
        applyBoundingShape();
    // GDK already routes events by the new regions; the server must too before the next click.
    gdk_display_flush(display_);
}

void GtkPanelWindow::applyBoundingShape() {
    const bool composited = gdk_screen_is_composited(gdk_display_get_default_screen(display_));
    // Null removes the shape: under a compositor transparency makes the outline, and without a
    // visible region there is nothing to cut to.
    if (composited || !visibleRegion_) {
        gtk_widget_shape_combine_region(window_, nullptr);
    } else {
        auto bounding = regionCovering(*visibleRegion_);
        gtk_widget_shape_combine_region(window_, bounding.get());
    }
}

void GtkPanelWindow::orderFront() {
    gtk_widget_show(window_);
    if (GdkWindow* window = gtk_widget_get_window(window_); window && !wayland_)
        gdk_window_raise(window); // above windows mapped since
}

void GtkPanelWindow::orderOut() {
    gtk_widget_hide(window_);
}

// GTK's own visible flag, which gtk_widget_hide clears; compositingChanged therefore reads it
// before hiding the window.
bool GtkPanelWindow::visible() const {
    return gtk_widget_get_visible(window_);
}

void GtkPanelWindow::setContent(std::function<void(Canvas&)> draw) {
    content_ = std::move(draw);
    gtk_widget_queue_draw(area_);
}

void GtkPanelWindow::setNeedsDisplay() {
    gtk_widget_queue_draw(area_);
}

void GtkPanelWindow::setNeedsDisplay(const Rect& area) {
    // Whole units around the area, so antialiased edges are painted with it.
    const int left = static_cast<int>(std::floor(area.minX()));
    const int top = static_cast<int>(std::floor(area.minY()));
    // An area from 3.2 to 7.5 is queued as 3 to 8.
    const int right = static_cast<int>(std::ceil(area.maxX()));
    const int bottom = static_cast<int>(std::ceil(area.maxY()));
    if (right > left && bottom > top)
        gtk_widget_queue_draw_area(area_, left, top, right - left, bottom - top);
}

void GtkPanelWindow::setPointerHandlers(PanelPointerHandlers handlers) {
    handlers_ = std::move(handlers);
}

void GtkPanelWindow::setAccessibilityLabel(const std::string& label) {
    // Both widgets carry the name, so assistive technology finds it on the window as well as on
    // the drawing inside.
    for (GtkWidget* widget : {window_, area_})
        if (AtkObject* accessible = gtk_widget_get_accessible(widget))
            atk_object_set_name(accessible, label.c_str());
}

// View y is measured down from the frame's top, which is maxY because screen y grows upwards. For
// a frame at (100, 700) sized 300 by 200, the screen point (150, 880) becomes (50, 900 - 880) =
// (50, 20).
Point GtkPanelWindow::convertFromScreen(Point screenPoint) const {
    return {screenPoint.x - frame_.x, frame_.maxY() - screenPoint.y};
}

// The inverse of convertFromScreen: with the same frame, (50, 20) gives (150, 880) again.
Point GtkPanelWindow::screenPointFromView(Point view) const {
    return {frame_.x + view.x, frame_.maxY() - view.y};
}

std::unique_ptr<DisplayLink> GtkPanelWindow::makeDisplayLink(std::function<void(double)> frame) {
    // The rate function captures the widget and not the panel, since a link may outlive the panel
    // that made it.
    GtkWidget* area = area_; // the link holds its own reference
    return std::make_unique<GtkDisplayLink>(area_, std::move(frame),
                                            [area] { return refreshRateOf(area); });
}

} // namespace platform::linux_impl

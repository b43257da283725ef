// The floor the panel program's memory and start-up are compared with: the least a GTK program
// of the same kind does. A GtkApplication (so it owns its name on the session bus) makes one
// transparent popup window and draws a line of text into it with Cairo and Pango, so fonts are
// loaded; with "--hidden" the window is made but never shown. It prints "shown" once the window
// is drawn (or made) and runs until it is ended.
//
// With "--bars" it is the floor of moving sound bars instead: a popup as large as the panel's
// window whose four small bars pulse at the display's rate, each frame redrawing only their
// rectangle, the least any GTK program pays for that animation.
#include <cmath>
#include <cstring>
#include <gtk/gtk.h>

namespace {

bool hidden = false;
bool bars = false;

// Where the bars stand in the window, and their rest heights.
constexpr GdkRectangle barsArea{366, 4, 27, 27};
constexpr double restHeights[] = {6, 13, 10.5, 6};

void roundedRectangle(cairo_t* cr, double x, double y, double width, double height, double radius) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + width - radius, y + radius, radius, -G_PI / 2, 0);
    cairo_arc(cr, x + width - radius, y + height - radius, radius, 0, G_PI / 2);
    cairo_arc(cr, x + radius, y + height - radius, radius, G_PI / 2, G_PI);
    cairo_arc(cr, x + radius, y + radius, radius, G_PI, 3 * G_PI / 2);
    cairo_close_path(cr);
}

gboolean drawBars(GtkWidget*, cairo_t* cr, gpointer) {
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    roundedRectangle(cr, 100, 0, 292, 38, 12);
    cairo_fill(cr);
    const double time = static_cast<double>(g_get_monotonic_time()) / G_USEC_PER_SEC;
    const double unit = 25.0 / 23;
    const double width = 2.2 * unit;
    const double pitch = 1.96 * unit + width;
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    for (int i = 0; i < 4; ++i) {
        const double height = ((std::sin(1.74 * i + (0.67 * i + 5) * time) * 0.28 + 0.57 +
                                0.15 * std::sin(9.6 * time + i)) *
                                   restHeights[i] +
                               4) *
                              unit;
        const double x = barsArea.x + barsArea.width / 2.0 + (i - 1.5) * pitch;
        const double y = barsArea.y + barsArea.height / 2.0;
        roundedRectangle(cr, x - width / 2, y - height / 2, width, height, width / 2);
        cairo_fill(cr);
    }
    static bool reported = false;
    if (!reported) {
        reported = true;
        g_print("shown\n");
    }
    return TRUE;
}

gboolean nextFrame(GtkWidget* widget, GdkFrameClock*, gpointer) {
    gtk_widget_queue_draw_area(widget, barsArea.x, barsArea.y, barsArea.width, barsArea.height);
    return G_SOURCE_CONTINUE;
}

gboolean draw(GtkWidget* widget, cairo_t* cr, gpointer) {
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_paint(cr);
    PangoLayout* layout = gtk_widget_create_pango_layout(widget, "Midnight City — M83");
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_move_to(cr, 12, 12);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    static bool reported = false;
    if (!reported) {
        reported = true;
        g_print("shown\n");
    }
    return TRUE;
}

void activate(GtkApplication* application, gpointer) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_application_add_window(application, GTK_WINDOW(window));
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window)))
        gtk_widget_set_visual(window, visual);
    gtk_widget_set_app_paintable(window, TRUE);
    if (bars) {
        gtk_window_set_default_size(GTK_WINDOW(window), 492, 448);
        gtk_window_move(GTK_WINDOW(window), 510, 0);
        g_signal_connect(window, "draw", G_CALLBACK(drawBars), nullptr);
        gtk_widget_add_tick_callback(window, nextFrame, nullptr, nullptr);
    } else {
        gtk_window_set_default_size(GTK_WINDOW(window), 360, 48);
        gtk_window_move(GTK_WINDOW(window), 780, 0);
        g_signal_connect(window, "draw", G_CALLBACK(draw), nullptr);
    }
    // Held so the application stays while nothing is shown.
    g_application_hold(G_APPLICATION(application));
    if (hidden) {
        gtk_widget_realize(window);
        g_print("shown\n");
        return;
    }
    gtk_widget_show_all(window);
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--hidden") == 0) {
        hidden = true;
        --argc;
        ++argv;
    } else if (argc > 1 && std::strcmp(argv[1], "--bars") == 0) {
        bars = true;
        --argc;
        ++argv;
    }
    GtkApplication* application =
        gtk_application_new("local.noctavel.PopupFloor", G_APPLICATION_DEFAULT_FLAGS);
    g_signal_connect(application, "activate", G_CALLBACK(activate), nullptr);
    const int status = g_application_run(G_APPLICATION(application), argc, argv);
    g_object_unref(application);
    return status;
}

// The floor the panel program's memory and start-up are compared with: the least a GTK program
// of the same kind does. A GtkApplication (so it owns its name on the session bus) makes one
// transparent popup window and draws a line of text into it with Cairo and Pango, so fonts are
// loaded; with "--hidden" the window is made but never shown. It prints "shown" once the window
// is drawn (or made) and runs until it is ended.
#include <cstring>
#include <gtk/gtk.h>

namespace {

bool hidden = false;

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
    gtk_window_set_default_size(GTK_WINDOW(window), 360, 48);
    gtk_window_move(GTK_WINDOW(window), 780, 0);
    g_signal_connect(window, "draw", G_CALLBACK(draw), nullptr);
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
    }
    GtkApplication* application =
        gtk_application_new("local.noctavel.PopupFloor", G_APPLICATION_DEFAULT_FLAGS);
    g_signal_connect(application, "activate", G_CALLBACK(activate), nullptr);
    const int status = g_application_run(G_APPLICATION(application), argc, argv);
    g_object_unref(application);
    return status;
}

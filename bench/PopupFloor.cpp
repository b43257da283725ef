// The floor the panel's figures are measured against: the least a GtkApplication can be that
// shows a small black popup at the top centre of the screen and then does nothing. It prints
// "shown" once its window is mapped, and ends on SIGTERM.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <stdio.h>

namespace {

gboolean paintBlack(GtkWidget*, cairo_t* cr, gpointer) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    return TRUE;
}

gboolean reportShown(GtkWidget*, GdkEvent*, gpointer) {
    fputs("shown\n", stdout);
    fflush(stdout);
    return FALSE;
}

void activate(GtkApplication* application, gpointer) {
    GtkWidget* popup = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_window_set_application(GTK_WINDOW(popup), application);
    gtk_window_set_default_size(GTK_WINDOW(popup), 200, 32);
    GdkRectangle screen{};
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor)
        monitor = gdk_display_get_monitor(display, 0);
    if (monitor)
        gdk_monitor_get_geometry(monitor, &screen);
    gtk_window_move(GTK_WINDOW(popup), screen.x + (screen.width - 200) / 2, screen.y);
    GtkWidget* area = gtk_drawing_area_new();
    g_signal_connect(area, "draw", G_CALLBACK(paintBlack), nullptr);
    gtk_container_add(GTK_CONTAINER(popup), area);
    g_signal_connect(popup, "map-event", G_CALLBACK(reportShown), nullptr);
    gtk_widget_show_all(popup);
}

gboolean quit(gpointer application) {
    g_application_quit(G_APPLICATION(application));
    return G_SOURCE_REMOVE;
}

} // namespace

int main(int argc, char** argv) {
    GtkApplication* application =
        gtk_application_new("org.noctavel.PopupFloor", G_APPLICATION_DEFAULT_FLAGS);
    g_signal_connect(application, "activate", G_CALLBACK(activate), nullptr);
    g_unix_signal_add(SIGTERM, quit, application);
    const int status = g_application_run(G_APPLICATION(application), argc, argv);
    g_object_unref(application);
    return status;
}

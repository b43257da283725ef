#include "platform/linux/GtkMenus.h"

#include "platform/linux/GtkMenuBuilder.h"
#include "platform/linux/GtkPanelWindow.h"

#include <gtk/gtk.h>

namespace platform::linux_impl {

namespace {

gboolean destroyMenu(gpointer menu) {
    gtk_widget_destroy(GTK_WIDGET(menu));
    g_object_unref(menu);
    return G_SOURCE_REMOVE;
}

// The menu is ours until it closes; it goes once its item's activation has been delivered.
GtkWidget* openedMenu(const Menu& menu) {
    GtkWidget* widget = makeGtkMenu(menu);
    g_object_ref_sink(widget);
    g_signal_connect(widget, "deactivate", G_CALLBACK(+[](GtkMenuShell* shell, gpointer) {
                         g_idle_add(destroyMenu, shell);
                     }),
                     nullptr);
    return widget;
}

} // namespace

void GtkMenus::popUpAtPointer(Menu menu) {
    GtkWidget* widget = openedMenu(menu);
    // The event that asked for the menu (the right click), when there is one, places it.
    gtk_menu_popup_at_pointer(GTK_MENU(widget), nullptr);
}

void GtkMenus::popUp(Menu menu, PanelWindow& panel, Point point) {
    GtkWidget* widget = openedMenu(menu);
    auto* gtkPanel = dynamic_cast<GtkPanelWindow*>(&panel);
    GdkWindow* window = gtkPanel ? gtk_widget_get_window(gtkPanel->window()) : nullptr;
    if (!window) {
        gtk_menu_popup_at_pointer(GTK_MENU(widget), nullptr);
        return;
    }
    const GdkRectangle anchor{static_cast<int>(point.x), static_cast<int>(point.y), 1, 1};
    gtk_menu_popup_at_rect(GTK_MENU(widget), window, &anchor, GDK_GRAVITY_NORTH_WEST,
                           GDK_GRAVITY_NORTH_WEST, nullptr);
}

} // namespace platform::linux_impl

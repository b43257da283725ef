/*
 * Builds a GtkMenu from a Menu description, one widget per entry. Each enabled row owns a heap
 * copy of its action as object data; activating the row queues a second copy as an idle source, so
 * the action runs from the main loop and does not depend on the menu still existing.
 */
#include "platform/linux/GtkMenuBuilder.h"

#include <gtk/gtk.h>

namespace platform::linux_impl {

namespace {

using Action = std::function<void()>;

constexpr const char* actionKey = "noctavel-action";

void deleteAction(gpointer action) {
    delete static_cast<Action*>(action);
}

gboolean runAction(gpointer action) {
    (*static_cast<Action*>(action))();
    return G_SOURCE_REMOVE;
}

void activated(GtkMenuItem* item, gpointer) {
    const auto* action = static_cast<Action*>(g_object_get_data(G_OBJECT(item), actionKey));
    if (!action)
        return;
    // deleteAction frees this copy when the source goes after its single run; the row's copy may
    // already have gone with the menu.
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, runAction, new Action(*action), deleteAction);
}

void showKeyEquivalent(GtkWidget* item, const std::string& key) {
    // "q" is shown as Ctrl+Q, an empty or longer key as nothing. This is display only: no
    // accelerator is registered.
    if (key.size() != 1)
        return;
    GtkWidget* label = gtk_bin_get_child(GTK_BIN(item));
    if (GTK_IS_ACCEL_LABEL(label))
        gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), gdk_unicode_to_keyval(key[0]),
                                  GDK_CONTROL_MASK);
}

GtkWidget* makeItem(const MenuItem& entry) {
    if (entry.separator)
        return gtk_separator_menu_item_new();
    GtkWidget* item = entry.checked ? gtk_check_menu_item_new_with_label(entry.title.c_str())
                                    : gtk_menu_item_new_with_label(entry.title.c_str());
    // Setting the check mark emits "activate", so it has to happen before the handler is
    // connected, or building the menu would run the action.
    if (entry.checked)
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), TRUE);
    showKeyEquivalent(item, entry.keyEquivalent);
    gtk_widget_set_sensitive(item, entry.enabled());
    if (entry.enabled()) {
        g_object_set_data_full(G_OBJECT(item), actionKey, new Action(entry.action), deleteAction);
        g_signal_connect(item, "activate", G_CALLBACK(activated), nullptr);
    }
    return item;
}

} // namespace

GtkWidget* makeGtkMenu(const Menu& menu) {
    GtkWidget* widget = gtk_menu_new();
    // What assistive technology reads for the menu.
    atk_object_set_name(gtk_widget_get_accessible(widget), menu.title.c_str());
    for (const auto& entry : menu.items)
        gtk_menu_shell_append(GTK_MENU_SHELL(widget), makeItem(entry));
    gtk_widget_show_all(widget);
    return widget;
}

} // namespace platform::linux_impl

/*
 * Turns a Dialog description into a GtkMessageDialog, runs it in a nested loop and reads the
 * answer back out of its widgets. runModal drives the steps in order: makeDialog builds the texts
 * and buttons, addAccessories adds the entries and the checkbox and hands back their pointers,
 * bringToFront shows the window, and gtk_dialog_run blocks until there is a response. A button's
 * index doubles as its GTK response id, which lets the response become the answer's button
 * directly.
 */
#include "platform/linux/GtkDialogs.h"

#include "platform/linux/GLibHandles.h"

#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>

namespace platform::linux_impl {

namespace {

constexpr int fieldWidth = 240;
constexpr int fieldSpacing = 8;

// Borrowed pointers into the dialog's widget tree. They end with the dialog, so runModal reads
// them before it destroys the widget.
struct Accessories {
    std::vector<GtkWidget*> fields;
    GtkWidget* checkbox = nullptr;
};

GtkWidget* makeDialog(const Dialog& dialog) {
    // The texts pass through a "%s" format, so a percent sign in a message is shown and not
    // interpreted.
    GtkWidget* widget = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO,
                                               GTK_BUTTONS_NONE, "%s", dialog.message.c_str());
    if (!dialog.informativeText.empty())
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(widget), "%s",
                                                 dialog.informativeText.c_str());
    gtk_window_set_title(GTK_WINDOW(widget), "Noctavel");
    if (dialog.buttons.empty())
        gtk_dialog_add_button(GTK_DIALOG(widget), "OK", 0);
    for (std::size_t i = 0; i < dialog.buttons.size(); ++i)
        gtk_dialog_add_button(GTK_DIALOG(widget), dialog.buttons[i].c_str(), static_cast<int>(i));
    gtk_dialog_set_default_response(GTK_DIALOG(widget), 0);
    return widget;
}

Accessories addAccessories(GtkWidget* widget, const Dialog& dialog) {
    Accessories accessories;
    if (dialog.textFields.empty() && !dialog.checkbox)
        return accessories;
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(widget));
    GtkWidget* stack = gtk_box_new(GTK_ORIENTATION_VERTICAL, fieldSpacing);
    gtk_widget_set_halign(stack, GTK_ALIGN_CENTER);
    for (const auto& field : dialog.textFields) {
        GtkWidget* entry = gtk_entry_new();
        gtk_entry_set_text(GTK_ENTRY(entry), field.text.c_str());
        gtk_entry_set_placeholder_text(GTK_ENTRY(entry), field.accessibilityLabel.c_str());
        gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
        gtk_widget_set_size_request(entry, fieldWidth, -1);
        // The placeholder disappears once the entry holds text; the accessible name stays, so the
        // field keeps its label for assistive technology.
        atk_object_set_name(gtk_widget_get_accessible(entry), field.accessibilityLabel.c_str());
        gtk_box_pack_start(GTK_BOX(stack), entry, FALSE, FALSE, 0);
        accessories.fields.push_back(entry);
    }
    if (dialog.checkbox) {
        accessories.checkbox = gtk_check_button_new_with_label(dialog.checkbox->c_str());
        gtk_box_pack_start(GTK_BOX(stack), accessories.checkbox, FALSE, FALSE, 0);
    }
    gtk_box_pack_start(GTK_BOX(area), stack, FALSE, FALSE, 0);
    // bringToFront shows the dialog itself but not widgets added to it, so these are made visible
    // here.
    gtk_widget_show_all(stack);
    return accessories;
}

// Brings the dialog to the front: the window manager lets a window take the focus when the
// request carries a time no older than the user's last input, and the program has no other
// window the user clicked.
void bringToFront(GtkWidget* widget) {
    gtk_window_set_keep_above(GTK_WINDOW(widget), TRUE);
    gtk_window_set_position(GTK_WINDOW(widget), GTK_WIN_POS_CENTER);
    gtk_widget_show(widget);
    guint32 time = GDK_CURRENT_TIME;
    // The window exists once the widget has been shown, and the server time can be asked of an X11
    // window only; other displays keep GDK_CURRENT_TIME.
    GdkWindow* window = gtk_widget_get_window(widget);
    if (window && GDK_IS_X11_WINDOW(window))
        time = gdk_x11_get_server_time(window);
    gtk_window_present_with_time(GTK_WINDOW(widget), time);
}

} // namespace

DialogAnswer GtkDialogs::runModal(const Dialog& dialog) {
    GtkWidget* widget = makeDialog(dialog);
    const Accessories accessories = addAccessories(widget, dialog);
    // The keyboard starts in the first field, else on the default button.
    if (!accessories.fields.empty())
        gtk_widget_grab_focus(accessories.fields.front());
    else if (GtkWidget* first = gtk_dialog_get_widget_for_response(GTK_DIALOG(widget), 0))
        gtk_widget_grab_focus(first);
    bringToFront(widget);

    // The dialog's loop would outlast the program's: a request to end (logging out, Ctrl-C)
    // closes the dialog as well as ending the program, so the process ends at once.
    const auto close = +[](gpointer dialog) -> gboolean {
        // This response id is negative, so it lies outside the button range and the answer becomes
        // DialogAnswer::closed.
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_DELETE_EVENT);
        return G_SOURCE_CONTINUE;
    };
    const SourceGuard interrupt(g_unix_signal_add(SIGINT, close, widget));
    const SourceGuard termination(g_unix_signal_add(SIGTERM, close, widget));
    const int response = gtk_dialog_run(GTK_DIALOG(widget));
    const int buttons = dialog.buttons.empty() ? 1 : static_cast<int>(dialog.buttons.size());
    DialogAnswer answer;
    // With two buttons, response 1 gives button 1, while GTK's own ids, such as -4 for a closed
    // window, give closed.
    answer.button = response >= 0 && response < buttons ? response : DialogAnswer::closed;
    // Read whatever the response was, so a closed dialog also returns its texts, in the order of
    // dialog.textFields.
    for (GtkWidget* field : accessories.fields)
        answer.texts.emplace_back(gtk_entry_get_text(GTK_ENTRY(field)));
    if (accessories.checkbox)
        answer.checkboxOn =
            gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(accessories.checkbox)) != FALSE;
    gtk_widget_destroy(widget);
    return answer;
}

} // namespace platform::linux_impl

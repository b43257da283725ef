/*
 * Puts a yes-or-no question on screen without blocking the caller. The request is queued on the
 * main queue, where the dialog is built and presented, and the answer arrives later through the
 * dialog's response signal. The callback moves from the caller into the queued task, then to the
 * heap, where the signal connection owns it.
 */
#include "platform/linux/TrustDialog.h"

#include <gtk/gtk.h>
#include <memory>
#include <utility>

namespace platform::linux_impl {

namespace {

constexpr const char* promptHeading = "Allow Noctavel to read and control your media players?";
constexpr const char* promptDetails =
    "Noctavel then reads what your players publish on the desktop bus (the title, artist, "
    "position and play state of what plays) and sends them play, pause, skip and seek when you "
    "use the panel. It also turns on the desktop's accessibility interface so that it can read "
    "other applications' windows. Nothing leaves this computer. You can change this later in "
    "the menu.";

using Answer = std::function<void(bool)>;

void showDialog(Answer answered) {
    // Returns without calling `answered`, so a caller must not count on getting a reply.
    if (!gdk_display_get_default())
        return; // no toolkit in this mode
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                                               GTK_BUTTONS_NONE, "%s", promptHeading);
    // The text goes through "%s" so that a percent sign in it would not be read as a format.
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", promptDetails);
    gtk_dialog_add_buttons(GTK_DIALOG(dialog), "Not Now", GTK_RESPONSE_REJECT, "Allow",
                           GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    gtk_window_set_title(GTK_WINDOW(dialog), "Noctavel");
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    // The callback lives as long as the dialog.
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](GtkDialog* shown, gint response, gpointer data) {
            // Closing the window is no answer.
            if (response == GTK_RESPONSE_ACCEPT || response == GTK_RESPONSE_REJECT)
                (*static_cast<Answer*>(data))(response == GTK_RESPONSE_ACCEPT);
            // Comes after the call: destroying the dialog drops the signal connection, whose
            // destroy notifier deletes the callback.
            gtk_widget_destroy(GTK_WIDGET(shown));
        }),
        new Answer(std::move(answered)),
        [](gpointer data, GClosure*) { delete static_cast<Answer*>(data); }, GConnectFlags(0));
    gtk_window_present(GTK_WINDOW(dialog));
}

} // namespace

void askTrustInDialog(Dispatch& mainQueue, Answer answered) {
    // The lambda is mutable so that the captured callback can be moved out rather than copied.
    mainQueue.async(
        [answered = std::move(answered)]() mutable { showDialog(std::move(answered)); });
}

} // namespace platform::linux_impl

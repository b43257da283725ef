/*
 * Puts text on the clipboard, then offers it for storage beyond this process.
 */
#include "platform/linux/GtkPasteboard.h"

#include <gtk/gtk.h>

namespace platform::linux_impl {

void GtkPasteboard::setString(const std::string& text) {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_text(clipboard, text.c_str(), static_cast<int>(text.size()));
    // The null list marks all formats storable, which gtk_clipboard_store() needs beforehand.
    gtk_clipboard_set_can_store(clipboard, nullptr, 0);
    gtk_clipboard_store(clipboard);
}

} // namespace platform::linux_impl

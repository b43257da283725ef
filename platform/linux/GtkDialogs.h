#pragma once

#include "platform/Dialogs.h"

namespace platform::linux_impl {

// Modal GtkMessageDialogs titled "Noctavel". The text fields and the checkbox sit below the
// texts; the first button is the default, so Enter in a field chooses it. The dialog is kept
// above other windows and presented with the X server's current time, so the window manager
// brings it to the front even though the program has no window of its own. gtk_dialog_run's
// nested loop keeps the default main context turning: timers and frames go on meanwhile. SIGTERM
// and SIGINT close an open dialog, so the program's own ending is never held up by one.
class GtkDialogs : public Dialogs {
public:
    DialogAnswer runModal(const Dialog& dialog) override;
};

} // namespace platform::linux_impl

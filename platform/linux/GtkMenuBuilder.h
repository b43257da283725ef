#pragma once

#include "platform/Menus.h"

typedef struct _GtkWidget GtkWidget;

namespace platform::linux_impl {

// A GtkMenu (floating reference) showing the rows of the menu. Choosing a row runs its action
// from the main loop once the menu has closed, so an action may open a dialog or another menu.
GtkWidget* makeGtkMenu(const Menu& menu);

} // namespace platform::linux_impl

#pragma once

#include "platform/Menus.h"

namespace platform::linux_impl {

// Pop-up GtkMenus: the contextual menu at the pointer, the sound menu at a point of the panel.
// Each menu is destroyed once it has closed. Main thread only.
class GtkMenus : public Menus {
public:
    void popUpAtPointer(Menu menu) override;
    void popUp(Menu menu, PanelWindow& panel, Point point) override;
};

} // namespace platform::linux_impl

#pragma once

#include "platform/Rect.h"

#include <functional>
#include <string>
#include <vector>

namespace platform {

class PanelWindow;

// One row of a pop-up menu. A row without an action is informational and shown disabled.
struct MenuItem {
    std::string title;
    bool separator = false;
    bool checked = false;
    // Shown beside the title ("q" reads as the desktop writes Ctrl+Q); the menu is the only
    // place it works, since the program never has the keyboard focus.
    std::string keyEquivalent;
    std::function<void()> action;

    static MenuItem separatorItem() { return MenuItem{.separator = true}; }
    bool enabled() const { return !separator && static_cast<bool>(action); }
};

struct Menu {
    std::string title;
    std::vector<MenuItem> items;
};

// Pop-up menus. An action runs on the main thread after the menu has closed. Main thread only.
class Menus {
public:
    virtual ~Menus() = default;
    // The contextual menu, where the pointer is.
    virtual void popUpAtPointer(Menu menu) = 0;
    // At a point of the panel, in view coordinates (y down, origin at the window's top-left).
    virtual void popUp(Menu menu, PanelWindow& panel, Point point) = 0;
};

// The program's item in the desktop's tray (status notifier area), offering a menu. A desktop
// without a tray has no tray item (Services::tray is null) and needs none. Main thread only.
class TrayItem {
public:
    virtual ~TrayItem() = default;
    // Replaces the item's menu; the item appears with its first menu.
    virtual void setMenu(Menu menu) = 0;
};

} // namespace platform

#pragma once

#include "platform/Menus.h"

#include <optional>
#include <string_view>

namespace platform::fake {

// Keeps the last menu popped up and where; the test picks an item with choose().
class FakeMenus : public Menus {
public:
    void popUpAtPointer(Menu menu) override {
        shown = std::move(menu);
        anchor.reset();
        ++popUps;
    }
    void popUp(Menu menu, PanelWindow&, Point point) override {
        shown = std::move(menu);
        anchor = point;
        ++popUps;
    }

    // Runs the action of the shown menu's enabled item with this title, as a click would;
    // false when there is no such item.
    bool choose(std::string_view title) {
        if (!shown)
            return false;
        for (const auto& item : shown->items)
            if (item.title == title && item.enabled()) {
                auto action = item.action; // the action may pop up another menu
                action();
                return true;
            }
        return false;
    }

    std::optional<Menu> shown;
    std::optional<Point> anchor; // absent for a menu at the pointer
    int popUps = 0;
};

// Keeps the tray's latest menu.
class FakeTrayItem : public TrayItem {
public:
    void setMenu(Menu newMenu) override {
        menu = std::move(newMenu);
        ++updates;
    }
    std::optional<Menu> menu;
    int updates = 0;
};

} // namespace platform::fake

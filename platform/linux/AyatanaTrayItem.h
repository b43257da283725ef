#pragma once

#include "platform/Menus.h"

#include <optional>

typedef struct _AppIndicator AppIndicator;
typedef struct _GtkWidget GtkWidget;
typedef struct _GDBusConnection GDBusConnection;

namespace platform::linux_impl {

// The program's StatusNotifierItem (through libayatana-appindicator), made only while the
// session bus has a StatusNotifierWatcher, that is, a tray to show it: without one there is no
// item and nothing is reported. The item offers the menu last given, exported over
// com.canonical.dbusmenu. Main thread only.
class AyatanaTrayItem : public TrayItem {
public:
    AyatanaTrayItem();
    ~AyatanaTrayItem() override;
    AyatanaTrayItem(const AyatanaTrayItem&) = delete;
    AyatanaTrayItem& operator=(const AyatanaTrayItem&) = delete;

    void setMenu(Menu menu) override;
    bool shown() const { return indicator_ != nullptr; }

private:
    static void watcherAppeared(GDBusConnection*, const char*, const char*, void* self);
    void makeIndicator();
    void giveMenu();

    unsigned watch_ = 0;
    AppIndicator* indicator_ = nullptr;
    GtkWidget* gtkMenu_ = nullptr; // our reference to the menu the item shows
    std::optional<Menu> menu_;
};

} // namespace platform::linux_impl

#include "platform/linux/AyatanaTrayItem.h"

#include "platform/linux/GtkMenuBuilder.h"

#include <filesystem>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

namespace platform::linux_impl {

namespace {

constexpr const char* watcherName = "org.kde.StatusNotifierWatcher";
// The program's symbol, as its desktop entry names it.
constexpr const char* iconName = "noctavel";

// The bundle's Resources folder, beside the program's folder: the icon is found there even
// when no icon theme of the desktop has it installed.
std::string bundleResources() {
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : (program.parent_path().parent_path() / "Resources").string();
}

} // namespace

AyatanaTrayItem::AyatanaTrayItem() {
    watch_ = g_bus_watch_name(G_BUS_TYPE_SESSION, watcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                              &AyatanaTrayItem::watcherAppeared, nullptr, this, nullptr);
}

AyatanaTrayItem::~AyatanaTrayItem() {
    if (watch_)
        g_bus_unwatch_name(watch_);
    if (indicator_)
        g_object_unref(indicator_);
    if (gtkMenu_) {
        gtk_widget_destroy(gtkMenu_);
        g_object_unref(gtkMenu_);
    }
}

void AyatanaTrayItem::watcherAppeared(GDBusConnection*, const char*, const char*, void* self) {
    static_cast<AyatanaTrayItem*>(self)->makeIndicator();
}

void AyatanaTrayItem::makeIndicator() {
    // Once made, the item follows a watcher that restarts by itself.
    if (indicator_)
        return;
    indicator_ = app_indicator_new("noctavel", iconName, APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    if (const auto resources = bundleResources(); !resources.empty())
        app_indicator_set_icon_theme_path(indicator_, resources.c_str());
    app_indicator_set_title(indicator_, "Noctavel");
    giveMenu();
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
}

void AyatanaTrayItem::setMenu(Menu menu) {
    menu_ = std::move(menu);
    giveMenu();
}

void AyatanaTrayItem::giveMenu() {
    if (!indicator_ || !menu_)
        return;
    GtkWidget* replaced = gtkMenu_;
    gtkMenu_ = makeGtkMenu(*menu_);
    g_object_ref_sink(gtkMenu_);
    app_indicator_set_menu(indicator_, GTK_MENU(gtkMenu_));
    if (replaced) {
        gtk_widget_destroy(replaced);
        g_object_unref(replaced);
    }
}

} // namespace platform::linux_impl

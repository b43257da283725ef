#include "platform/linux/LinuxDesktop.h"

#include "platform/linux/GdkDisplayKind.h"

#include <cstdlib>
#include <gtk-layer-shell.h>
#include <gtk/gtk.h>

namespace platform::linux_impl {

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string whyNoDisplay() {
    const std::string x11 = environment("DISPLAY");
    const std::string wayland = environment("WAYLAND_DISPLAY");
    if (x11.empty() && wayland.empty())
        return "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
    std::string tried;
    if (!wayland.empty())
        tried = "WAYLAND_DISPLAY=" + wayland;
    if (!x11.empty())
        tried += (tried.empty() ? "" : ", ") + std::string("DISPLAY=") + x11;
    return "cannot open the display (" + tried + ")";
}

} // namespace

std::unique_ptr<LinuxDesktop> LinuxDesktop::open(std::string& problem) {
    if (!gtk_init_check(nullptr, nullptr)) {
        problem = whyNoDisplay();
        return nullptr;
    }
    GdkDisplay* display = gdk_display_get_default();
    if (!display) {
        problem = whyNoDisplay();
        return nullptr;
    }
    return std::unique_ptr<LinuxDesktop>(new LinuxDesktop(display));
}

LinuxDesktop::LinuxDesktop(GdkDisplay* display)
    : wayland_(isWaylandDisplay(display)), panels_(display, &surfacePointer_), screens_(display),
      sound_(display) {
    noteLimitations();
}

void LinuxDesktop::noteLimitations() {
    // What Wayland itself withholds (the global pointer, other windows) the program reports
    // with the services that miss it; here only what this compositor lacks.
    if (wayland_ && !gtk_layer_is_supported())
        application_.addLimitation("Wayland without the layer shell: the compositor places the "
                                   "panel, which may not sit at the top of the screen");
}

void LinuxDesktop::addTo(Services& set) {
    set.application = &application_;
    set.panels = &panels_;
    set.screens = &screens_;
    set.pointer = &surfacePointer_;
    set.sound = &sound_;
    set.menus = &menus_;
    set.dialogs = &dialogs_;
    set.pasteboard = &pasteboard_;
    set.loginItem = &loginItem_;
    set.launcher = &launcher_;
    set.tray = &tray_;
}

} // namespace platform::linux_impl

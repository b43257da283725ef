/*
 * Starts GTK and holds the desktop services as members of one object, which then lends them to the
 * registry as plain pointers. open() settles the display backend, initialises the toolkit and only
 * then constructs the object; addTo() comes last. The display scale is set at construction and
 * refreshed by the screen-change subscription.
 */
#include "platform/linux/LinuxDesktop.h"

#include "platform/linux/DisplayBackendChoice.h"
#include "platform/linux/GdkDisplayKind.h"
#include "platform/linux/ScreenSpace.h"
#include "platform/linux/ToolkitOpenGL.h"

#include <cstdlib>
#include <gtk-layer-shell.h>
#include <gtk/gtk.h>

namespace platform::linux_impl {

namespace {

// Unset and empty variables both come back as an empty string, so callers test just for empty.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// With both set to wayland-0 and :0, the message ends in (WAYLAND_DISPLAY=wayland-0, DISPLAY=:0).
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
    // Must precede gtk_init_check(), which opens the display with whichever backend is selected by
    // then.
    const auto backend = DisplayBackendChoice::applyToToolkit();
    const bool initialised = gtk_init_check(nullptr, nullptr);
    // Runs before the result is tested, so it happens on failure too.
    forgetToolkitOpenGLSwitch();
    if (!initialised) {
        problem = whyNoDisplay();
        return nullptr;
    }
    GdkDisplay* display = gdk_display_get_default();
    if (!display) {
        problem = whyNoDisplay();
        return nullptr;
    }
    return std::unique_ptr<LinuxDesktop>(new LinuxDesktop(display, backend.limitation));
}

// Member order matters: xwayland_ reads wayland_, and panels_ keeps the address of
// surfacePointer_, which must be destroyed after it. At most one limitation is added, the
// backend's own taking precedence.
LinuxDesktop::LinuxDesktop(GdkDisplay* display, const std::string& backendLimitation)
    : wayland_(isWaylandDisplay(display)),
      xwayland_(!wayland_ && !environment("WAYLAND_DISPLAY").empty()),
      panels_(display, &surfacePointer_), screens_(display), sound_(display),
      notifications_([this] { return application_.busConnection(); }) {
    // What Wayland itself withholds (the global pointer, other windows) the program reports
    // with the services that miss it; here only what this compositor lacks.
    if (!backendLimitation.empty())
        application_.addLimitation(backendLimitation);
    else if (wayland_ && !gtk_layer_is_supported()) // Wayland asked for by GDK_BACKEND
        application_.addLimitation("layer shell: the compositor offers none, so the panel is a "
                                   "plain window the compositor places");
    displayScale_.set(ScreenSpace::of(display).scale);
    // The callback writes displayScale_; the subscription is declared last, so it is destroyed
    // before the scale.
    screenChanges_ = screens_.observeChanges(
        [this, display] { displayScale_.set(ScreenSpace::of(display).scale); });
}

// Overwrites these entries, so a replacement pointer service has to be installed after this call.
void LinuxDesktop::addTo(Services& set) {
    set.application = &application_;
    set.panels = &panels_;
    set.screens = &screens_;
    set.pointer = &surfacePointer_;
    set.sound = &sound_;
    set.notifications = &notifications_;
    set.menus = &menus_;
    set.dialogs = &dialogs_;
    set.pasteboard = &pasteboard_;
    set.loginItem = &loginItem_;
    set.launcher = &launcher_;
    set.tray = &tray_;
}

} // namespace platform::linux_impl

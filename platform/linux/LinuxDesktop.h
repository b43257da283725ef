#pragma once

#include "platform/Services.h"
#include "platform/linux/AyatanaTrayItem.h"
#include "platform/linux/CanberraSound.h"
#include "platform/linux/DesktopLauncher.h"
#include "platform/linux/DisplayScale.h"
#include "platform/linux/FreedesktopNotifications.h"
#include "platform/linux/GdkScreens.h"
#include "platform/linux/GtkApplicationHost.h"
#include "platform/linux/GtkDialogs.h"
#include "platform/linux/GtkMenus.h"
#include "platform/linux/GtkPanels.h"
#include "platform/linux/GtkPasteboard.h"
#include "platform/linux/PanelSurfacePointer.h"
#include "platform/linux/XdgAutostart.h"

#include <memory>
#include <string>

typedef struct _GdkDisplay GdkDisplay;

namespace platform::linux_impl {

// The desktop side of the running application on GTK: the application object, the panels,
// the screens, the pointer over the panel and the alert sound. Open it on the main thread
// (where LinuxPlatform was made) and add it to the registry beside the platform's services:
//     std::string problem;
//     auto desktop = LinuxDesktop::open(problem);
//     if (!desktop) { report(problem); return 1; }
//     desktop->addTo(set);
// It must outlive every user of the services it added.
class LinuxDesktop {
public:
    // Initialises GTK on the session's display (X11 or Wayland; XWayland under a compositor
    // without the layer shell). Null without a display, with the reason in `problem`.
    static std::unique_ptr<LinuxDesktop> open(std::string& problem);
    LinuxDesktop(const LinuxDesktop&) = delete;
    LinuxDesktop& operator=(const LinuxDesktop&) = delete;

    // Fills in this set's entries of the registry: application, panels, screens, pointer,
    // sound, notifications, menus, dialogs, the clipboard, the login item, the launcher and the
    // tray. The pointer
    // seen here is the panel's own (the only one Wayland shows); on X11 the program installs the
    // global pointer monitor over it.
    void addTo(Services& set);

    // GDK talks to a Wayland compositor.
    bool wayland() const { return wayland_; }
    // GDK talks to an X server inside a Wayland session (XWayland): X11 places the panel, but
    // the pointer is seen only over our own windows, as on Wayland.
    bool xwayland() const { return xwayland_; }
    // The desktop's scale, kept current, for the X11 readers' device pixels.
    const DisplayScale& displayScale() const { return displayScale_; }
    GtkApplicationHost& application() { return application_; }

private:
    LinuxDesktop(GdkDisplay* display, const std::string& backendLimitation);

    bool wayland_;
    bool xwayland_;
    DisplayScale displayScale_;
    GtkApplicationHost application_;
    PanelSurfacePointer surfacePointer_;
    GtkPanels panels_;
    GdkScreens screens_;
    CanberraSound sound_;
    FreedesktopNotifications notifications_;
    GtkMenus menus_;
    GtkDialogs dialogs_;
    GtkPasteboard pasteboard_;
    XdgAutostart loginItem_;
    DesktopLauncher launcher_;
    AyatanaTrayItem tray_;
    Subscription screenChanges_;

    // Written beside this class and wired by the program entry into the same registry:
    // - X11 window list (Services::windowList): full-screen and status windows from EWMH;
    // - X11 global pointer monitor (Services::pointer on X11, replacing surfacePointer_);
    // - session lock (Services::sessionLock): logind and the screen savers over GDBus;
    // (Spotify's playback notifications come with LinuxPlatform, from its MPRIS player.)
};

} // namespace platform::linux_impl

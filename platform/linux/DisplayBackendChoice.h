#pragma once

#include <optional>
#include <string>

namespace platform::linux_impl {

// Which display GDK opens for the panel, decided before GTK opens one.
//
// The panel needs the compositor's layer shell on Wayland to sit at the top centre above
// everything. A compositor without it (GNOME's mutter among others) would place a plain window
// wherever it likes, so there the panel goes through XWayland, where it is an override-redirect
// window placed as on X11. Only GDK's backend list of this process changes: the environment
// stays as the user's session set it, so players and browsers the program starts still open on
// Wayland. A backend the user chose with GDK_BACKEND is left alone.
struct DisplayBackendChoice {
    // What the session offers, as far as the choice depends on it.
    struct Session {
        bool backendChosenByUser = false; // GDK_BACKEND is set
        bool wayland = false;             // WAYLAND_DISPLAY is set
        // Whether the Wayland compositor offers zwlr_layer_shell_v1; absent when it could not
        // be asked (no connection).
        std::optional<bool> layerShell;
        bool xDisplay = false; // an X display (XWayland) answers on DISPLAY
    };

    bool forceX11 = false;
    // For the trace of what this session lacks; empty when nothing is missing.
    std::string limitation;

    static DisplayBackendChoice choose(const Session& session);
    // Looks at this process's environment and asks the compositor and the X server.
    static Session probeSession();
    // Probes, chooses and tells GDK; call before gtk_init.
    static DisplayBackendChoice applyToToolkit();
};

} // namespace platform::linux_impl

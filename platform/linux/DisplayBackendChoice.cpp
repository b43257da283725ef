/*
 * Decides whether GDK must be held to X11 because the Wayland compositor lacks the layer shell.
 * Probing gathers facts from the environment and, where they matter, from short-lived connections
 * to the compositor and the X server. The choice itself is a pure function of those facts, so it
 * can be exercised without a display. Applying it has to come before GDK opens its display, as the
 * backend list has no effect afterwards.
 */
#include "platform/linux/DisplayBackendChoice.h"

#include <cstdlib>
#include <cstring>
#include <gdk/gdk.h>
#include <memory>
#include <wayland-client.h>
#include <xcb/xcb.h>

namespace platform::linux_impl {

namespace {

// A variable set to an empty string counts as unset.
bool environmentSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

struct DisplayCloser {
    void operator()(wl_display* display) const { wl_display_disconnect(display); }
};
struct RegistryDestroyer {
    void operator()(wl_registry* registry) const { wl_registry_destroy(registry); }
};

// The first argument is the bool registered with the listener; it is only ever raised, so later
// globals cannot undo a match.
void noteGlobal(void* found, wl_registry*, uint32_t, const char* interface, uint32_t) {
    if (std::strcmp(interface, "zwlr_layer_shell_v1") == 0)
        *static_cast<bool*>(found) = true;
}

void ignoreRemovedGlobal(void*, wl_registry*, uint32_t) {}

// One round trip to the compositor for its list of globals.
std::optional<bool> compositorOffersLayerShell() {
    std::unique_ptr<wl_display, DisplayCloser> display(wl_display_connect(nullptr));
    if (!display)
        return std::nullopt;
    // Declared after the display so that it is destroyed first: the registry proxy must go before
    // its connection.
    std::unique_ptr<wl_registry, RegistryDestroyer> registry(
        wl_display_get_registry(display.get()));
    if (!registry)
        return std::nullopt;
    static const wl_registry_listener listener{noteGlobal, ignoreRemovedGlobal};
    bool found = false;
    // The listener has to be in place before the round trip, which delivers the announced globals
    // and so settles the flag.
    wl_registry_add_listener(registry.get(), &listener, &found);
    if (wl_display_roundtrip(display.get()) < 0)
        return std::nullopt;
    return found;
}

bool xDisplayAnswers() {
    if (!environmentSet("DISPLAY"))
        return false;
    // xcb_connect reports failure through a connection object in an error state, which still has
    // to be disconnected to free it.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool answers = connection && !xcb_connection_has_error(connection);
    if (connection)
        xcb_disconnect(connection);
    return answers;
}

} // namespace

DisplayBackendChoice DisplayBackendChoice::choose(const Session& session) {
    // An absent answer also differs from false, so a compositor that could not be asked leaves
    // GDK's own choice alone.
    if (session.backendChosenByUser || !session.wayland || session.layerShell != false)
        return {};
    if (session.xDisplay)
        return {true, "layer shell: the compositor offers none, so the panel uses XWayland to "
                      "sit at the top centre"};
    return {false, "layer shell: the compositor offers none and there is no X display "
                   "(XWayland), so the panel is a plain window the compositor places"};
}

DisplayBackendChoice::Session DisplayBackendChoice::probeSession() {
    Session session;
    session.backendChosenByUser = environmentSet("GDK_BACKEND");
    session.wayland = environmentSet("WAYLAND_DISPLAY");
    if (session.backendChosenByUser || !session.wayland)
        return session; // nothing to decide: no need to ask anyone
    session.layerShell = compositorOffersLayerShell();
    // The X server is asked only after a definite no, the one case in which choose looks at
    // xDisplay.
    if (session.layerShell == false)
        session.xDisplay = xDisplayAnswers();
    return session;
}

DisplayBackendChoice DisplayBackendChoice::applyToToolkit() {
    auto choice = choose(probeSession());
    if (choice.forceX11)
        gdk_set_allowed_backends("x11");
    return choice;
}

} // namespace platform::linux_impl

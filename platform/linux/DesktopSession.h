#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::linux_impl {

// What ties a process to a desktop session, from its environment: the session bus it talks to
// and the display it shows on. The same user can run programs in several sessions at once (a
// second login, a remote shell with its own bus); only the ones of this session are its
// applications.
struct DesktopSession {
    std::string bus;            // DBUS_SESSION_BUS_ADDRESS without its guid; empty when unnamed
    std::string display;        // DISPLAY without its screen number
    std::string waylandDisplay; // WAYLAND_DISPLAY
    // Inside a Flatpak sandbox the bus and the display go by the sandbox's own names, so the
    // environment cannot tell the session.
    bool sandboxed = false;

    // From an environment block as /proc/PID/environ holds it: NUL-separated NAME=value.
    static DesktopSession fromEnvironment(std::string_view block);
    // This process's session; the bus at $XDG_RUNTIME_DIR/bus when none is named.
    static DesktopSession ofThisProcess();

    // Whether a process with this environment (absent: unreadable) belongs to this session: the
    // same bus or, where the process names none, the same display. A process whose environment
    // cannot be read or tells nothing (a sandbox), and every process when this session itself
    // names neither a bus nor a display, counts as belonging.
    bool includes(const std::optional<DesktopSession>& process) const;

    friend bool operator==(const DesktopSession&, const DesktopSession&) = default;
};

} // namespace platform::linux_impl

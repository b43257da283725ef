/*
 * Boils an environment down to the bus and displays that identify a desktop session, then tests
 * whether a process shares them. One factory parses a raw environment block, the other asks for
 * this process's own values. Both send bus and display through the same two trimming helpers, so
 * the final test can compare plain strings.
 */
#include "platform/linux/DesktopSession.h"

#include "platform/linux/BusConnection.h"

#include <algorithm>
#include <cstdlib>

namespace platform::linux_impl {

namespace {

// "unix:path=/run/user/1000/bus,guid=…" names the same bus as without its guid, which only
// some launchers add.
std::string withoutGuid(std::string_view address) {
    std::string kept;
    // For an address ending in a comma, start reaches the size and yields one last empty part.
    // After the final part start is size + 1, which ends the loop before substr could throw.
    for (std::size_t start = 0; start <= address.size();) {
        const std::size_t end = std::min(address.find(',', start), address.size());
        const auto part = address.substr(start, end - start);
        if (!part.starts_with("guid=")) {
            if (!kept.empty())
                kept += ',';
            kept += part;
        }
        start = end + 1;
    }
    return kept;
}

// ":0.0" is screen 0 of display ":0": the same display as ":0".
std::string withoutScreen(std::string_view display) {
    const auto colon = display.rfind(':');
    if (colon == std::string_view::npos)
        return std::string(display);
    // Searching from the last colon keeps dots in a host name: "my.host:0.1" becomes "my.host:0".
    const auto dot = display.find('.', colon);
    return std::string(display.substr(0, dot));
}

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace

DesktopSession DesktopSession::fromEnvironment(std::string_view block) {
    DesktopSession session;
    while (!block.empty()) {
        const auto end = block.find('\0');
        const auto entry = block.substr(0, end);
        block = end == std::string_view::npos ? std::string_view() : block.substr(end + 1);
        // Split at the first '=', because a value such as "unix:path=/run/user/1000/bus" holds
        // more of them.
        const auto equals = entry.find('=');
        if (equals == std::string_view::npos)
            continue;
        const auto name = entry.substr(0, equals);
        const auto value = entry.substr(equals + 1);
        if (name == "DBUS_SESSION_BUS_ADDRESS")
            session.bus = withoutGuid(value);
        else if (name == "DISPLAY")
            session.display = withoutScreen(value);
        else if (name == "WAYLAND_DISPLAY")
            session.waylandDisplay = std::string(value);
        else if (name == "FLATPAK_ID")
            session.sandboxed = true;
    }
    return session;
}

DesktopSession DesktopSession::ofThisProcess() {
    DesktopSession session;
    session.bus = withoutGuid(sessionBusAddress());
    session.display = withoutScreen(variable("DISPLAY"));
    session.waylandDisplay = variable("WAYLAND_DISPLAY");
    return session;
}

bool DesktopSession::includes(const std::optional<DesktopSession>& process) const {
    if (!process || process->sandboxed)
        return true;
    if (bus.empty() && display.empty() && waylandDisplay.empty())
        return true;
    // With a bus named on both sides the bus alone decides: two different buses on display ":0"
    // are different sessions.
    if (!process->bus.empty() && !bus.empty())
        return process->bus == bus;
    // The empty checks keep two unset displays from counting as a match.
    return (!display.empty() && process->display == display) ||
           (!waylandDisplay.empty() && process->waylandDisplay == waylandDisplay);
}

} // namespace platform::linux_impl

/*
 * Picks the player that should get a play/pause command and falls back on a simulated key press.
 * postPlayPause() sends to the bus name from targetPlayer(); with no target, or when the send
 * reports failure, pressPlayKey() takes over. The target comes from joining the sounding processes
 * of the audio system with the players of the watcher.
 */
#include "platform/linux/LinuxMediaKeys.h"

#include <X11/XF86keysym.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <algorithm>
#include <cstdlib>
#include <memory>

namespace platform::linux_impl {

namespace {

struct DisplayClose {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayClose>;

// DISPLAY alone proves nothing, since XWayland sets it too: DISPLAY=":0" with
// WAYLAND_DISPLAY="wayland-0" gives false.
bool x11Session() {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return display && *display && !(wayland && *wayland);
}

} // namespace

LinuxMediaKeys::LinuxMediaKeys(MprisWatcher& watcher, AudioSystem& audio,
                               std::function<std::optional<pid_t>(pid_t)> applicationOf,
                               bool useDisplay)
    : watcher_(watcher), audio_(audio), applicationOf_(std::move(applicationOf)),
      useDisplay_(useDisplay) {}

bool LinuxMediaKeys::postPlayPause() {
    if (const auto player = targetPlayer())
        if (watcher_.send(*player, MprisWatcher::Command::PlayPause, commandTimeout))
            return true;
    return pressPlayKey();
}

std::optional<std::string> LinuxMediaKeys::targetPlayer() {
    const auto players = watcher_.players();
    if (players.empty())
        return std::nullopt;
    // Without a lookup, or without an answer from it, a process stands for itself.
    const auto applicationOf = [&](pid_t pid) {
        return applicationOf_ ? applicationOf_(pid).value_or(pid) : pid;
    };
    for (const auto& process : audio_.processes()) {
        if (!process.producingOutput || process.pid <= 0)
            continue;
        // Sound often comes from a helper: output from 210 with responsible process 200 matches a
        // player whose pid is 200.
        const pid_t application = audio_.responsibleProcess(process.pid).value_or(process.pid);
        for (const auto& player : players)
            if (player.pid > 0 &&
                (player.pid == process.pid || applicationOf(player.pid) == application))
                return player.busName;
    }
    // Nothing of theirs sounds: the one playing, else the one that played last.
    const auto latest =
        std::max_element(players.begin(), players.end(), [](const auto& a, const auto& b) {
            // Playing outranks time: a playing player stamped 10 beats a paused one stamped 90.
            return std::pair(a.playing(), a.lastPlayingAt) <
                   std::pair(b.playing(), b.lastPlayingAt);
        });
    return latest->busName;
}

bool LinuxMediaKeys::pressPlayKey() {
    if (!useDisplay_ || !x11Session())
        return false;
    DisplayPtr display(XOpenDisplay(nullptr));
    if (!display)
        return false;
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display.get(), &event, &error, &major, &minor))
        return false;
    // Zero means no key of the current keymap carries this symbol.
    const KeyCode key = XKeysymToKeycode(display.get(), XF86XK_AudioPlay);
    if (key == 0)
        return false;
    const bool sent = XTestFakeKeyEvent(display.get(), key, True, CurrentTime) &&
                      XTestFakeKeyEvent(display.get(), key, False, CurrentTime);
    XSync(display.get(), False);
    return sent;
}

} // namespace platform::linux_impl

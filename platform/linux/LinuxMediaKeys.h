#pragma once

#include "platform/AudioSystem.h"
#include "platform/MediaKeys.h"
#include "platform/linux/MprisWatcher.h"

#include <functional>
#include <optional>
#include <string>

namespace platform::linux_impl {

// The play/pause key, pressed on the user's behalf. Where a player can be named it is told
// directly over MPRIS: the player of the application that is sounding (matched by process, a
// helper process standing for its application), else the player that played last. With no
// player at all the key itself is pressed through XTest, so that whatever the desktop does with
// it happens (X11 only; under Wayland nothing can be pressed).
class LinuxMediaKeys : public MediaKeys {
public:
    // `applicationOf` gives the application process a player's process belongs to.
    LinuxMediaKeys(MprisWatcher& watcher, AudioSystem& audio,
                   std::function<std::optional<pid_t>(pid_t)> applicationOf = {},
                   bool useDisplay = true);

    bool postPlayPause() override;

    // The bus name of the player the key would go to; absent when there is none.
    std::optional<std::string> targetPlayer();

    static constexpr double commandTimeout = 1.0;

private:
    bool pressPlayKey();

    MprisWatcher& watcher_;
    AudioSystem& audio_;
    std::function<std::optional<pid_t>(pid_t)> applicationOf_;
    bool useDisplay_;
};

} // namespace platform::linux_impl

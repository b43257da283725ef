#pragma once

#include "platform/WindowList.h"

namespace platform::linux_impl {

// Wayland gives no client the other clients' windows: no window is known, so nothing is full
// screen and no desktop panel is seen beside the notch.
class WaylandWindowList final : public WindowList {
public:
    std::optional<std::vector<WindowInfo>> onScreenWindows() override {
        return std::vector<WindowInfo>{};
    }
    int statusWindowLevel() override { return 25; }
};

} // namespace platform::linux_impl

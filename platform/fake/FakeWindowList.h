#pragma once

#include "platform/WindowList.h"

#include <atomic>

namespace platform::fake {

// A scripted window list; absent means the list cannot be read.
class FakeWindowList : public WindowList {
public:
    std::optional<std::vector<WindowInfo>> onScreenWindows() override {
        ++reads;
        following = true;
        return windows;
    }
    int statusWindowLevel() override { return 25; }
    std::optional<std::uint64_t> changeCount() override {
        return following ? changes : std::nullopt;
    }
    void stopFollowingChanges() override { following = false; }

    std::optional<std::vector<WindowInfo>> windows = std::vector<WindowInfo>{};
    std::atomic<int> reads = 0;
    // Absent: the list cannot tell; a test that sets it moves it with every change of windows.
    std::optional<std::uint64_t> changes;
    // Read since the last stopFollowingChanges().
    std::atomic<bool> following = false;
};

} // namespace platform::fake

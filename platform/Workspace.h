#pragma once

#include "platform/Image.h"
#include "platform/Subscription.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace platform {

// An application the user runs, as the desktop knows it.
struct RunningApplication {
    pid_t pid = 0;
    // Reverse-DNS identity ("com.spotify.client"); absent for programs the desktop does not
    // know as applications of their own.
    std::optional<std::string> bundleIdentifier;
    // The name the desktop shows, in the user's language.
    std::optional<std::string> localizedName;
    // When the process started (0 when unknown): with the pid it tells this process from a later
    // one that was given the same id.
    unsigned long long startTime = 0;
    bool terminated = false;
};

// The running applications and which one is in front.
class Workspace {
public:
    virtual ~Workspace() = default;
    // In a stable order (oldest first); empty when nothing can be read.
    virtual std::vector<RunningApplication> runningApplications() = 0;
    // The application whose window has the focus; absent when none or unknown.
    virtual std::optional<RunningApplication> frontmostApplication() = 0;
    // The application's icon from the desktop's icon theme; null when it has none.
    virtual ImageRef icon(const RunningApplication& application) = 0;
    // Brings the application's windows to the front; false when the desktop could not.
    virtual bool activate(const RunningApplication&) { return false; }
    // Starts the application known by the bundle identifier; with `activates` false it stays
    // behind the user's windows. `opened` (optional) runs on the main queue once the start has
    // been tried, whether or not it worked. False, and `opened` never runs, when the desktop
    // does not know the application.
    virtual bool openApplication(std::string_view, bool, std::function<void()>) { return false; }
    // `changed` runs on the main thread when another application comes to the front, or when
    // the desktop shows another workspace. Null when the desktop does not say (the one-second
    // refresh still notices). Main thread only.
    virtual Subscription observeFrontmostChanges(std::function<void()>) { return nullptr; }
    virtual Subscription observeWorkspaceChanges(std::function<void()>) { return nullptr; }
};

} // namespace platform

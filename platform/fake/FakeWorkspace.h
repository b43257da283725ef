#pragma once

#include "platform/Observers.h"
#include "platform/Workspace.h"

#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <string>

namespace platform::fake {

// A scripted list of running applications and a settable front application.
class FakeWorkspace : public Workspace {
public:
    std::vector<RunningApplication> runningApplications() override;
    std::optional<RunningApplication> frontmostApplication() override;
    ImageRef icon(const RunningApplication& application) override;
    bool activate(const RunningApplication& application) override;
    bool openApplication(std::string_view bundleIdentifier, bool activates,
                         std::function<void()> opened) override;
    // Runs the completions of the opens so far, as the desktop would once they started.
    void finishOpening();
    Subscription observeFrontmostChanges(std::function<void()> changed) override;
    Subscription observeWorkspaceChanges(std::function<void()> changed) override;
    // Tells the observers, as the desktop would.
    void frontmostChanged() { frontmostObservers.call(); }
    void workspaceChanged() { workspaceObservers.call(); }

    // Adds a running application and returns it.
    RunningApplication add(pid_t pid, std::optional<std::string> bundleIdentifier,
                           std::optional<std::string> localizedName = std::nullopt);
    void remove(pid_t pid);

    std::vector<RunningApplication> applications;
    std::optional<pid_t> frontmost; // the front application's process id
    std::map<pid_t, ImageRef> icons;
    // Calls of runningApplications(), which the media queue makes too.
    std::atomic<int> listings = 0;

    // Applications the desktop could start, by bundle identifier.
    std::set<std::string, std::less<>> installed;
    std::vector<pid_t> activations;
    struct Open {
        std::string bundleIdentifier;
        bool activates;
    };
    std::vector<Open> opens;
    std::vector<std::function<void()>> pendingOpens;
    Observers<> frontmostObservers;
    Observers<> workspaceObservers;
};

} // namespace platform::fake

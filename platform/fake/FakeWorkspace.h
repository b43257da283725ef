#pragma once

#include "platform/Workspace.h"

#include <map>

namespace platform::fake {

// A scripted list of running applications and a settable front application.
class FakeWorkspace : public Workspace {
public:
    std::vector<RunningApplication> runningApplications() override;
    std::optional<RunningApplication> frontmostApplication() override;
    ImageRef icon(const RunningApplication& application) override;

    // Adds a running application and returns it.
    RunningApplication add(pid_t pid, std::optional<std::string> bundleIdentifier,
                           std::optional<std::string> localizedName = std::nullopt);
    void remove(pid_t pid);

    std::vector<RunningApplication> applications;
    std::optional<pid_t> frontmost; // the front application's process id
    std::map<pid_t, ImageRef> icons;
    int listings = 0; // calls of runningApplications()
};

} // namespace platform::fake

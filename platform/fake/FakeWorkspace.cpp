/*
 * Plays the desktop's part from public fields that a test fills in and reads back. Queries answer
 * from those fields, while activate() and openApplication() only record the request and change
 * neither the application list nor the front one. An open's completion waits in pendingOpens until
 * finishOpening() runs it, and observers hear nothing until frontmostChanged() or
 * workspaceChanged() is called.
 */
#include "platform/fake/FakeWorkspace.h"

#include <algorithm>

namespace platform::fake {

std::vector<RunningApplication> FakeWorkspace::runningApplications() {
    ++listings;
    return applications;
}

std::optional<RunningApplication> FakeWorkspace::frontmostApplication() {
    if (!frontmost)
        return std::nullopt;
    // A front pid without an entry in the list, such as one left behind by remove(), gives no
    // application.
    for (const auto& application : applications)
        if (application.pid == *frontmost)
            return application;
    return std::nullopt;
}

ImageRef FakeWorkspace::icon(const RunningApplication& application) {
    auto found = icons.find(application.pid);
    return found == icons.end() ? nullptr : found->second;
}

Subscription FakeWorkspace::observeFrontmostChanges(std::function<void()> changed) {
    return frontmostObservers.add(std::move(changed));
}

Subscription FakeWorkspace::observeWorkspaceChanges(std::function<void()> changed) {
    return workspaceObservers.add(std::move(changed));
}

bool FakeWorkspace::activate(const RunningApplication& application) {
    activations.push_back(application.pid);
    return true;
}

bool FakeWorkspace::openApplication(std::string_view bundleIdentifier, bool activates,
                                    std::function<void()> opened) {
    // A refused open leaves no record, and its completion is dropped without being called.
    if (!installed.contains(bundleIdentifier))
        return false;
    opens.push_back({std::string(bundleIdentifier), activates});
    if (opened)
        pendingOpens.push_back(std::move(opened));
    return true;
}

void FakeWorkspace::finishOpening() {
    // Taking the completions out first lets one of them call openApplication() again: the new
    // completion waits for the next finishOpening() instead of growing the vector being walked.
    auto completions = std::move(pendingOpens);
    pendingOpens.clear();
    for (auto& completion : completions)
        completion();
}

RunningApplication FakeWorkspace::add(pid_t pid, std::optional<std::string> bundleIdentifier,
                                      std::optional<std::string> localizedName) {
    RunningApplication application{pid, std::move(bundleIdentifier), std::move(localizedName),
                                   false};
    applications.push_back(application);
    return application;
}

void FakeWorkspace::remove(pid_t pid) {
    std::erase_if(applications, [pid](const RunningApplication& app) { return app.pid == pid; });
}

} // namespace platform::fake

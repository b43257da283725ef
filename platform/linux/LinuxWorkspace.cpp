#include "platform/linux/LinuxWorkspace.h"

#include "platform/linux/GLibHandles.h"
#include "platform/linux/X11WindowActivation.h"

#include <algorithm>
#include <gio/gdesktopappinfo.h>
#include <iterator>
#include <unistd.h>

namespace platform::linux_impl {

namespace {
// Deeper process trees than this are not walked (and a loop in a broken tree ends here).
constexpr int maximumDepth = 64;
} // namespace

LinuxWorkspace::LinuxWorkspace(ApplicationCatalogue& catalogue, std::string procRoot,
                               bool useDisplay, MprisWatcher* mpris, IconLookup icons,
                               DesktopSession session)
    : catalogue_(catalogue), table_(std::move(procRoot)), useDisplay_(useDisplay), mpris_(mpris),
      activeWindow_(useDisplay ? std::make_unique<X11ActiveWindow>() : nullptr),
      icons_(std::move(icons)), session_(std::move(session)) {}

bool LinuxWorkspace::ofThisSession(pid_t pid) const {
    const auto environment = table_.environment(pid);
    return session_.includes(
        environment ? std::optional(DesktopSession::fromEnvironment(*environment)) : std::nullopt);
}

std::optional<LinuxWorkspace::Entry> LinuxWorkspace::classify(pid_t pid, int depth) {
    if (auto found = known_.find(pid); found != known_.end())
        return found->second;
    auto info = table_.read(pid);
    if (!info)
        return std::nullopt;
    Entry entry;
    entry.parent = info->parent;
    entry.startTime = info->startTime;
    entry.command = info->command;
    entry.identity = catalogue_.identify(info->executable, info->command);
    // Other users' programs are theirs: not applications of this session, whatever they run.
    if (entry.identity && info->owner == ::getuid()) {
        entry.application = true;
        if (info->parent > 0 && info->parent != pid && depth < maximumDepth) {
            auto parent = classify(info->parent, depth + 1);
            if (parent && parent->identity &&
                parent->identity->bundleIdentifier == entry.identity->bundleIdentifier)
                entry.application = false;
        }
        // Nor are ours in another login session. Asked last, so a browser's many helpers are
        // spared the read; the answer is kept with the rest for as long as the process lives.
        if (entry.application && !ofThisSession(pid))
            entry.application = false;
    }
    known_[pid] = entry;
    return entry;
}

RunningApplication LinuxWorkspace::describe(pid_t pid, const Entry& entry) const {
    RunningApplication application;
    application.pid = pid;
    application.startTime = entry.startTime;
    if (entry.identity) {
        application.bundleIdentifier = entry.identity->bundleIdentifier;
        application.localizedName = entry.identity->name;
    } else if (!entry.command.empty()) {
        application.localizedName = entry.command;
    }
    return application;
}

X11DesktopChanges* LinuxWorkspace::desktopChanges() {
    if (!useDisplay_)
        return nullptr;
    if (!desktopChanges_)
        desktopChanges_ = std::make_unique<X11DesktopChanges>();
    return desktopChanges_->watching() ? desktopChanges_.get() : nullptr;
}

Subscription LinuxWorkspace::observeFrontmostChanges(std::function<void()> changed) {
    auto* changes = desktopChanges();
    return changes ? changes->observeActiveWindow(std::move(changed)) : nullptr;
}

Subscription LinuxWorkspace::observeWorkspaceChanges(std::function<void()> changed) {
    auto* changes = desktopChanges();
    return changes ? changes->observeCurrentDesktop(std::move(changed)) : nullptr;
}

std::vector<RunningApplication> LinuxWorkspace::runningApplications() {
    // Asked before the lock: the watcher keeps its own.
    std::vector<pid_t> playerProcesses;
    if (mpris_)
        for (const auto& player : mpris_->players())
            if (player.pid > 0)
                playerProcesses.push_back(player.pid);
    std::lock_guard guard(mutex_);
    // Read before the walk, so a process starting during it makes the next call walk again.
    const auto lastStarted = table_.lastStartedId();
    if (lastStarted && lastStarted == scannedAfter_) {
        std::erase_if(scanned_, [this](const auto& app) { return !table_.exists(app.pid); });
    } else {
        scanned_ = scanApplications();
        scannedAfter_ = lastStarted;
    }
    auto applications = scanned_;
    putPlayerOwnersFirst(applications, playerProcesses);
    return applications;
}

// Several instances of one application (the same program in another login session, a copy left
// running): the one that publishes its player on this session's bus is the one to read and
// control, so it takes the first place among them. Otherwise they stay in start order.
void LinuxWorkspace::putPlayerOwnersFirst(std::vector<RunningApplication>& applications,
                                          const std::vector<pid_t>& playerProcesses) {
    if (playerProcesses.empty())
        return;
    std::vector<pid_t> owners;
    for (const pid_t pid : playerProcesses)
        if (const auto application = applicationProcessLocked(pid))
            owners.push_back(*application);
    std::unordered_map<std::string, std::vector<std::size_t>> places;
    for (std::size_t index = 0; index < applications.size(); ++index)
        if (const auto& bundle = applications[index].bundleIdentifier)
            places[*bundle].push_back(index);
    for (const auto& [bundle, indices] : places) {
        const auto owner = std::find_if(indices.begin(), indices.end(), [&](std::size_t index) {
            return std::find(owners.begin(), owners.end(), applications[index].pid) != owners.end();
        });
        if (owner == indices.end())
            continue;
        // The owner moves into the first place; the ones before it move one place on.
        auto moved = std::move(applications[*owner]);
        for (auto place = owner; place != indices.begin(); --place)
            applications[*place] = std::move(applications[*std::prev(place)]);
        applications[indices.front()] = std::move(moved);
    }
}

std::unordered_map<pid_t, LinuxWorkspace::Listed> LinuxWorkspace::listProcesses() {
    std::unordered_map<pid_t, Listed> listed;
    for (const auto& process : table_.list()) {
        const auto before = listed_.find(process.pid);
        if (before != listed_.end() && before->second.inode == process.inode) {
            listed.emplace(process.pid, before->second);
            continue;
        }
        // New since the last listing; one that vanished meanwhile is gone.
        if (const auto owner = table_.owner(process.pid))
            listed.emplace(process.pid, Listed{process.inode, *owner});
    }
    return listed;
}

std::vector<RunningApplication> LinuxWorkspace::scanApplications() {
    listed_ = listProcesses();
    // Forget processes that ended or whose id now belongs to another process.
    std::erase_if(known_, [this](const auto& item) {
        auto found = listed_.find(item.first);
        return found == listed_.end() || found->second.inode != item.second.inode;
    });
    std::vector<std::pair<unsigned long long, RunningApplication>> found;
    const uid_t user = ::getuid();
    for (const auto& [pid, process] : listed_) {
        // Other users' processes (kernel threads and system services among them, often half of
        // the list) are never applications of this session: they are read only when a walk up
        // from one of ours reaches them.
        if (process.owner != user)
            continue;
        auto entry = classify(pid);
        if (entry)
            known_[pid].inode = process.inode;
        if (entry && entry->application)
            found.emplace_back(entry->startTime, describe(pid, *entry));
    }
    // Start order; processes that started in the same tick by id.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second.pid < b.second.pid;
    });
    std::vector<RunningApplication> applications;
    applications.reserve(found.size());
    for (auto& item : found)
        applications.push_back(std::move(item.second));
    return applications;
}

std::optional<pid_t> LinuxWorkspace::applicationProcessLocked(pid_t pid) {
    for (int depth = 0; pid > 0 && depth < maximumDepth; ++depth) {
        auto entry = classify(pid);
        if (!entry)
            return std::nullopt;
        if (entry->application)
            return pid;
        if (entry->parent == pid)
            return std::nullopt;
        pid = entry->parent;
    }
    return std::nullopt;
}

std::optional<pid_t> LinuxWorkspace::applicationProcess(pid_t pid) {
    std::lock_guard guard(mutex_);
    return applicationProcessLocked(pid);
}

std::optional<RunningApplication> LinuxWorkspace::frontmostApplication() {
    if (!activeWindow_)
        return std::nullopt;
    auto windowOwner = activeWindow_->activeProcess();
    if (!windowOwner)
        return std::nullopt;
    std::lock_guard guard(mutex_);
    auto pid = applicationProcessLocked(*windowOwner);
    if (!pid)
        return std::nullopt;
    auto entry = classify(*pid);
    if (!entry)
        return std::nullopt;
    return describe(*pid, *entry);
}

ImageRef LinuxWorkspace::icon(const RunningApplication& application) {
    if (!icons_)
        return nullptr;
    std::string desktopId;
    std::string iconName;
    {
        std::lock_guard guard(mutex_);
        auto entry = classify(application.pid);
        if (!entry || !entry->identity)
            return nullptr;
        desktopId = entry->identity->desktopId;
        iconName = entry->command;
    }
    return icons_(desktopId, iconName);
}

bool LinuxWorkspace::activate(const RunningApplication& application) {
    if (application.pid <= 0 || application.terminated)
        return false;
    if (useDisplay_ && X11WindowActivation::activate(application.pid))
        return true;
    if (!mpris_)
        return false;
    for (const auto& player : mpris_->players()) {
        const bool ofTheApplication =
            player.pid == application.pid ||
            (player.pid > 0 && applicationProcess(player.pid) == application.pid);
        if (ofTheApplication && player.can.canRaise &&
            mpris_->send(player.busName, MprisWatcher::Command::Raise, raiseTimeout))
            return true;
    }
    return false;
}

bool LinuxWorkspace::openApplication(std::string_view bundleIdentifier, bool,
                                     std::function<void()> opened) {
    const auto identity = catalogue_.application(bundleIdentifier);
    if (!identity || identity->desktopId.empty())
        return false;
    ObjectPtr<GDesktopAppInfo> entry(g_desktop_app_info_new(identity->desktopId.c_str()));
    if (!entry)
        return false;
    ObjectPtr<GAppLaunchContext> context(g_app_launch_context_new());
    GError* error = nullptr;
    g_app_info_launch(G_APP_INFO(entry.get()), nullptr, context.get(), &error);
    ErrorPtr failure(error);
    if (opened && dispatch_)
        dispatch_->async(std::move(opened));
    else if (opened)
        opened();
    return true;
}

} // namespace platform::linux_impl

#pragma once

#include "platform/Dispatch.h"
#include "platform/Workspace.h"
#include "platform/linux/ApplicationCatalogue.h"
#include "platform/linux/DesktopSession.h"
#include "platform/linux/MprisWatcher.h"
#include "platform/linux/ProcessTable.h"
#include "platform/linux/X11ActiveWindow.h"
#include "platform/linux/X11DesktopChanges.h"

#include <functional>
#include <mutex>
#include <unordered_map>

namespace platform::linux_impl {

// Running applications from /proc. A process is an application when the catalogue knows its
// executable, it runs as this user in this desktop session (DesktopSession: a same-user player
// in another login is not ours to offer or control), and its parent is not the same
// application (a browser's renderer and audio processes are its helpers, not applications of
// their own). What was learnt about a process is kept while its /proc directory stays the same,
// so a listing reads only new processes, and /proc is listed again only after a process started.
// Applications come in start order, except that of several instances of one application the one
// publishing an MPRIS player on this session's bus comes first.
class LinuxWorkspace : public Workspace {
public:
    // An application's icon by its desktop entry ("vlc.desktop") or else its icon name. Given
    // from outside so that a program that shows no icons never loads the toolkit's icon theme.
    using IconLookup =
        std::function<ImageRef(const std::string& desktopId, const std::string& iconName)>;

    // Without a display (useDisplay false, or DISPLAY unset) there is no front application.
    // With the MPRIS watcher, players that offer it are raised through MPRIS. Without an icon
    // lookup no application has an icon. The session is this process's unless given.
    explicit LinuxWorkspace(ApplicationCatalogue& catalogue, std::string procRoot = "/proc",
                            bool useDisplay = true, MprisWatcher* mpris = nullptr,
                            IconLookup icons = {},
                            DesktopSession session = DesktopSession::ofThisProcess());

    std::vector<RunningApplication> runningApplications() override;
    std::optional<RunningApplication> frontmostApplication() override;
    ImageRef icon(const RunningApplication& application) override;
    // Its window to the front through the window manager (X11), else the Raise of the
    // application's MPRIS player where it offers one.
    bool activate(const RunningApplication& application) override;
    // Where `opened` runs after a launch: the main queue. Without one (the one-shot modes, which
    // run on one thread) it runs before openApplication returns.
    void useDispatch(Dispatch* dispatch) { dispatch_ = dispatch; }
    // Launches the application's desktop entry; `opened` runs on the main queue once the
    // launch was tried. The window manager decides whether it comes to the front.
    bool openApplication(std::string_view bundleIdentifier, bool activates,
                         std::function<void()> opened) override;
    // From the window manager's root-window properties on X11; null without a display.
    Subscription observeFrontmostChanges(std::function<void()> changed) override;
    Subscription observeWorkspaceChanges(std::function<void()> changed) override;

    // The nearest process, this one first, then its ancestors, that is an application.
    std::optional<pid_t> applicationProcess(pid_t pid);

    static constexpr double raiseTimeout = 1.0;

private:
    struct Entry {
        pid_t parent = 0;
        unsigned long long startTime = 0;
        unsigned long long inode = 0; // of the process's directory; 0 until a listing shows it
        std::string command;
        std::optional<ApplicationIdentity> identity;
        bool application = false;
    };

    // A process seen in a listing: its directory's inode and its user.
    struct Listed {
        unsigned long long inode = 0;
        uid_t owner = 0;
    };

    std::optional<Entry> classify(pid_t pid, int depth = 0);
    bool ofThisSession(pid_t pid) const;
    // The processes that exist now with their users; only new ones are asked for their user.
    std::unordered_map<pid_t, Listed> listProcesses();
    std::vector<RunningApplication> scanApplications();
    void putPlayerOwnersFirst(std::vector<RunningApplication>& applications,
                              const std::vector<pid_t>& playerProcesses);
    std::optional<pid_t> applicationProcessLocked(pid_t pid);
    RunningApplication describe(pid_t pid, const Entry& entry) const;
    // The root-window watcher, made on the first observer (main thread); null without a display.
    X11DesktopChanges* desktopChanges();

    ApplicationCatalogue& catalogue_;
    ProcessTable table_;
    bool useDisplay_;
    MprisWatcher* mpris_;
    std::unique_ptr<X11ActiveWindow> activeWindow_;
    std::unique_ptr<X11DesktopChanges> desktopChanges_;
    IconLookup icons_;
    Dispatch* dispatch_ = nullptr;
    DesktopSession session_;
    std::mutex mutex_;
    std::unordered_map<pid_t, Entry> known_;
    std::unordered_map<pid_t, Listed> listed_; // the last listing
    // The last full scan and the last started id it saw: until another process starts, the
    // scan less the processes that ended is still the answer, without walking /proc again.
    std::optional<pid_t> scannedAfter_;
    std::vector<RunningApplication> scanned_;
};

} // namespace platform::linux_impl

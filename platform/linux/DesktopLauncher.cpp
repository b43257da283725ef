/*
 * Finds and starts applications by trying a list of names, first all of them as desktop entries
 * and then all of them as programs on the PATH. Each call looks again, so nothing here goes stale
 * when software is installed or removed. Opening a page hands it to GIO for an entry, or starts
 * the program directly with the page as its argument. A separate watch reports changes to the
 * entries and the PATH folders through one callback.
 */
#include "platform/linux/DesktopLauncher.h"

#include "platform/linux/ApplicationCatalogue.h"
#include "platform/linux/GioFileChanges.h"

#include <algorithm>
#include <gdk/gdk.h>
#include <gio/gdesktopappinfo.h>
#include <memory>

namespace platform::linux_impl {

namespace {

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using DesktopEntry = std::unique_ptr<GDesktopAppInfo, ObjectUnref>;

struct TextFree {
    void operator()(char* text) const { g_free(text); }
};
using OwnedText = std::unique_ptr<char, TextFree>;

DesktopEntry desktopEntry(const std::string& name) {
    return DesktopEntry(g_desktop_app_info_new((name + ".desktop").c_str()));
}

std::optional<std::string> programOnPath(const std::string& name) {
    OwnedText found(g_find_program_in_path(name.c_str()));
    if (!found)
        return std::nullopt;
    return std::string(found.get());
}

bool launchEntry(GDesktopAppInfo* entry, const std::string& page) {
    // A one-element list on the stack is enough, as it is needed only during the launch call.
    // Without a display the launch goes ahead with no context.
    GList uris{const_cast<char*>(page.c_str()), nullptr, nullptr};
    GdkDisplay* display = gdk_display_get_default();
    std::unique_ptr<GAppLaunchContext, ObjectUnref> context(
        display ? G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)) : nullptr);
    return g_app_info_launch_uris(G_APP_INFO(entry), &uris, context.get(), nullptr) != FALSE;
}

bool launchProgram(const std::string& program, const std::string& page) {
    // The flags ask for no PATH search, so the program must be given as a path, which
    // programOnPath() supplies. True means the process started, not that the page opened.
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(page.c_str()), nullptr};
    // Without DO_NOT_REAP_CHILD GLib reaps the browser's start itself.
    return g_spawn_async(nullptr, argv, nullptr,
                         GSpawnFlags(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                         nullptr, nullptr, nullptr, nullptr) != FALSE;
}

// GIO's monitor of installed desktop entries, with the PATH folders watched beside it.
class InstalledApplicationsWatch final : public SubscriptionToken {
public:
    explicit InstalledApplicationsWatch(std::function<void()> changed)
        : changed_(std::move(changed)), monitor_(g_app_info_monitor_get()) {
        handler_ = g_signal_connect(monitor_.get(), "changed",
                                    G_CALLBACK(&InstalledApplicationsWatch::report), this);
        const char* path = g_getenv("PATH");
        // Empty and relative parts are skipped: of "/usr/bin::bin" only /usr/bin can be watched. A
        // folder created later is not picked up by this watch.
        gchar** folders = g_strsplit(path ? path : "", G_SEARCHPATH_SEPARATOR_S, 0);
        // Only folders that exist: GIO would look for a missing one every few seconds.
        for (gchar** folder = folders; *folder; ++folder)
            if (**folder == '/' && g_file_test(*folder, G_FILE_TEST_IS_DIR))
                if (auto watch = GioFileChanges::watch(*folder, changed_))
                    folders_.push_back(std::move(watch));
        g_strfreev(folders);
    }
    ~InstalledApplicationsWatch() override {
        // GIO may keep the monitor alive after our reference is gone, and its signal would then
        // call report() with a dangling pointer.
        g_signal_handler_disconnect(monitor_.get(), handler_);
    }
    InstalledApplicationsWatch(const InstalledApplicationsWatch&) = delete;
    InstalledApplicationsWatch& operator=(const InstalledApplicationsWatch&) = delete;

private:
    static void report(GAppInfoMonitor*, gpointer self) {
        static_cast<InstalledApplicationsWatch*>(self)->changed_();
    }

    std::function<void()> changed_;
    std::unique_ptr<GAppInfoMonitor, ObjectUnref> monitor_;
    gulong handler_ = 0;
    // Declared last and so destroyed first: the folder watches end while changed_ still exists.
    std::vector<Subscription> folders_;
};

} // namespace

Subscription DesktopLauncher::observeInstalledApplications(std::function<void()> changed) {
    return std::make_unique<InstalledApplicationsWatch>(std::move(changed));
}

std::vector<std::string> DesktopLauncher::candidates(std::string_view bundleIdentifier) {
    auto names = ApplicationCatalogue::namesOf(bundleIdentifier);
    // The identifier comes after the catalogue's names, unless it is already among them, so the
    // list is never empty.
    if (std::find(names.begin(), names.end(), bundleIdentifier) == names.end())
        names.emplace_back(bundleIdentifier);
    return names;
}

std::optional<std::string> DesktopLauncher::applicationLocation(std::string_view bundleIdentifier) {
    const auto names = candidates(bundleIdentifier);
    // The entries of all names come before any program: for names a and b, b.desktop wins over a
    // program called a. The answer is the entry's file or the program's path.
    for (const auto& name : names)
        if (auto entry = desktopEntry(name))
            return std::string(g_desktop_app_info_get_filename(entry.get()));
    for (const auto& name : names)
        if (auto program = programOnPath(name))
            return program;
    return std::nullopt;
}

bool DesktopLauncher::openPage(std::string_view bundleIdentifier, const std::string& page) {
    const auto names = candidates(bundleIdentifier);
    // Same search order as applicationLocation(), so both settle on the same application; change
    // them together. The first entry found decides: if its launch fails, the result is false and
    // no other name is tried.
    for (const auto& name : names)
        if (auto entry = desktopEntry(name))
            return launchEntry(entry.get(), page);
    for (const auto& name : names)
        if (auto program = programOnPath(name))
            return launchProgram(*program, page);
    return false;
}

} // namespace platform::linux_impl

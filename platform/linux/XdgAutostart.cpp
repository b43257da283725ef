/*
 * Manages a desktop entry in the autostart folder that starts the program at login. The file
 * itself is the only state: status, registering and unregistering each read it afresh, so a change
 * made by the user or the desktop is seen at the next call. Registering refuses before it writes
 * anything when the entry is unreadable, turned off, or the program's path cannot be used.
 * Observers get a token that follows the folder even when it is created or removed later. The
 * settings call starts a desktop tool, or opens the folder when there is none.
 */
#include "platform/linux/XdgAutostart.h"

#include "platform/linux/DesktopEntryFile.h"
#include "platform/linux/GLibHandles.h"
#include "platform/linux/GioFileChanges.h"
#include "platform/posix/UserFolders.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gio/gio.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform::linux_impl {

namespace {

constexpr const char* group = DesktopEntryFile::group;
constexpr const char* kind = "startup entry";

// Either key is enough. The comparison is exact, so "True" or "0" does not count as turned off.
bool turnedOffByUser(const DesktopEntryFile& entry) {
    return entry.value("Hidden") == "true" || entry.value("X-GNOME-Autostart-enabled") == "false";
}

// Builds the entry in memory and returns its text, empty if GLib cannot serialise it.
std::string entryText(const std::filesystem::path& program) {
    KeyFilePtr file(g_key_file_new());
    g_key_file_set_string(file.get(), group, "Type", "Application");
    g_key_file_set_string(file.get(), group, "Name", "Noctavel");
    g_key_file_set_string(file.get(), group, "Comment",
                          "What is playing and your live timers, at the top of the screen");
    // set_string adds the key file's own escaping on top of the Exec quoting, as the format
    // wants.
    g_key_file_set_string(file.get(), group, "Exec", XdgAutostart::execLine(program).c_str());
    // TryExec takes the plain path, without the quoting that Exec needs. A desktop ignores the
    // entry when this program is not there.
    g_key_file_set_string(file.get(), group, "TryExec", program.c_str());
    g_key_file_set_string(file.get(), group, "Icon", "noctavel");
    g_key_file_set_string(file.get(), group, "Terminal", "false");
    // The key that turnedOffByUser checks for "false".
    g_key_file_set_string(file.get(), group, "X-GNOME-Autostart-enabled", "true");
    gsize length = 0;
    OwnedText data(g_key_file_to_data(file.get(), &length, nullptr));
    return data ? std::string(data.get(), length) : std::string();
}

void launch(const std::vector<std::string>& arguments) {
    // argv borrows the strings of `arguments`, which therefore have to live until g_spawn_async
    // returns. The list ends with a null pointer, as execv expects.
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // Without DO_NOT_REAP_CHILD GLib reaps the settings program itself.
    g_spawn_async(
        nullptr, argv.data(), nullptr,
        GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
        nullptr, nullptr, nullptr, nullptr);
}

bool installed(const std::string& program) {
    OwnedText found(g_find_program_in_path(program.c_str()));
    return found != nullptr;
}

// Lower-cased so that the name can be searched whatever its case: "ubuntu:GNOME" becomes
// "ubuntu:gnome". An unset variable gives an empty string. The lambda takes unsigned char because
// tolower is undefined for negative values.
std::string currentDesktop() {
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    std::string lower = desktop ? desktop : "";
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// The desktop's own startup-applications settings, when installed.
std::optional<std::vector<std::string>> settingsProgram() {
    // The variable may hold several names separated by colons, hence a substring search. KDE is
    // tested first, and within a desktop the first installed candidate wins. Other desktops have
    // no candidates and get nullopt, which sends openSettings to the folder.
    const std::string desktop = currentDesktop();
    std::vector<std::vector<std::string>> candidates;
    if (desktop.find("kde") != std::string::npos)
        candidates = {{"systemsettings", "kcm_autostart"}, {"systemsettings5", "kcm_autostart"}};
    else if (desktop.find("gnome") != std::string::npos)
        candidates = {{"gnome-session-properties"}, {"gnome-tweaks"}};
    for (auto& candidate : candidates)
        if (installed(candidate.front()))
            return candidate;
    return std::nullopt;
}

bool isFolder(const std::filesystem::path& path) {
    // With an error code the call does not throw; a path that cannot be examined counts as no
    // folder.
    std::error_code ignored;
    return std::filesystem::is_directory(path, ignored);
}

// Watches the autostart folder, once it exists, and its parent for the folder's coming and going.
class AutostartWatch final : public SubscriptionToken {
public:
    AutostartWatch(std::filesystem::path folder, std::function<void()> changed)
        : folder_(std::move(folder)), changed_(std::move(changed)) {
        // The callback captures `this`, so the subscription is a member and ends with the object.
        // The folder's watch is renewed before changed_ runs, so entries are already followed when
        // the observer looks.
        parent_ = GioFileChanges::watch(folder_.parent_path().string(), [this] {
            // Called by the parent's monitor, so the folder's may be replaced here.
            watchFolder();
            changed_();
        });
        watchFolder();
    }

private:
    // Anew each time: the folder may have been removed and made again meanwhile.
    void watchFolder() {
        // The old watch is dropped even when no folder is found; then there is none until the
        // parent reports a change.
        folderWatch_.reset();
        if (isFolder(folder_))
            folderWatch_ = GioFileChanges::watch(folder_.string(), changed_);
    }

    std::filesystem::path folder_;
    std::function<void()> changed_;
    Subscription parent_;
    Subscription folderWatch_;
};

} // namespace

Subscription XdgAutostart::observeStatus(std::function<void()> changed) {
    return std::make_unique<AutostartWatch>(entry_.parent_path(), std::move(changed));
}

XdgAutostart::XdgAutostart()
    : XdgAutostart(posix::UserFolders::base("XDG_CONFIG_HOME", ".config") / "autostart" /
                       "noctavel.desktop",
                   DesktopEntryFile::runningProgram()) {}

XdgAutostart::XdgAutostart(std::filesystem::path entry, std::filesystem::path program)
    : entry_(std::move(entry)), program_(std::move(program)) {}

std::string XdgAutostart::execLine(const std::filesystem::path& program) {
    return DesktopEntryFile::execLine(program);
}

LoginItemStatus XdgAutostart::status() {
    // The order of the checks decides the answer: an entry that is turned off and whose program is
    // gone reports requiresApproval, not notFound.
    const auto entry = DesktopEntryFile::read(entry_, kind);
    if (!entry.exists())
        return LoginItemStatus::notRegistered;
    if (!entry.file())
        return LoginItemStatus::notFound;
    if (turnedOffByUser(entry))
        return LoginItemStatus::requiresApproval;
    return DesktopEntryFile::isExecutable(entry.program()) ? LoginItemStatus::enabled
                                                           : LoginItemStatus::notFound;
}

std::optional<std::string> XdgAutostart::registerItem() {
    const auto entry = DesktopEntryFile::read(entry_, kind);
    // A file that exists but could not be parsed is left as it is, and its problem is returned.
    if (entry.exists() && !entry.file())
        return entry.problem();
    if (entry.file() && turnedOffByUser(entry))
        return "Noctavel is turned off in the desktop's startup settings";
    if (program_.empty() || DesktopEntryFile::hasControlCharacters(program_.string()))
        return "The program's location cannot be written in a startup entry";
    // An entry that is readable and not turned off is overwritten whatever program it names, so
    // registering again points it at program_.
    return DesktopEntryFile::write(entry_, entryText(program_));
}

std::optional<std::string> XdgAutostart::unregisterItem() {
    const auto entry = DesktopEntryFile::read(entry_, kind);
    if (!entry.exists())
        return std::nullopt;
    // lstat looks at the entry itself, so a symbolic link to a folder is not taken for a folder
    // and unlink removes just the link. Other files are removed even if they could not be parsed.
    struct stat info {};
    if (::lstat(entry_.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return entry.problem();
    // ENOENT means the entry vanished after it was read, which is the result wanted here.
    if (::unlink(entry_.c_str()) != 0 && errno != ENOENT)
        return "Cannot remove " + entry_.string() + ": " + std::strerror(errno);
    return std::nullopt;
}

void XdgAutostart::openSettings() {
    if (const auto program = settingsProgram()) {
        launch(*program);
        return;
    }
    std::error_code ignored;
    // The folder may not exist before the first registration, and the file manager needs something
    // to open. Failure is ignored here; a null URI, as for a relative path, ends the call without
    // opening anything.
    std::filesystem::create_directories(entry_.parent_path(), ignored);
    OwnedText uri(g_filename_to_uri(entry_.parent_path().c_str(), nullptr, nullptr));
    if (uri)
        g_app_info_launch_default_for_uri(uri.get(), nullptr, nullptr);
}

} // namespace platform::linux_impl

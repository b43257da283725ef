/*
 * Makes the program a handler for its own link type. It works in two steps, in this order: a
 * desktop entry that can open the links, then a default in mimeapps.list that names this entry. A
 * problem in the first step ends the call, so no default is set for an entry that could not be
 * written. Both steps leave existing choices alone, so repeated calls normally change nothing, and
 * the desktop database is refreshed only after a new entry was written.
 */
#include "platform/linux/XdgLinkHandler.h"

#include "platform/linux/DesktopEntryFile.h"
#include "platform/linux/GLibHandles.h"
#include "platform/posix/UserFolders.h"

#include <glib.h>
#include <memory>

namespace platform::linux_impl {

namespace {

constexpr const char* defaultsGroup = "Default Applications";

std::string entryText(const std::filesystem::path& program) {
    KeyFilePtr file(g_key_file_new());
    const char* group = DesktopEntryFile::group;
    g_key_file_set_string(file.get(), group, "Type", "Application");
    g_key_file_set_string(file.get(), group, "Version", "1.0");
    g_key_file_set_string(file.get(), group, "Name", "Noctavel");
    g_key_file_set_string(file.get(), group, "GenericName", "Now Playing Panel");
    g_key_file_set_string(file.get(), group, "Comment",
                          "What is playing and your live timers, in a small panel at the top of "
                          "the screen");
    // %u is where the desktop puts the link to open. It is added after execLine has quoted the
    // path, because a field code inside quotes would not be expanded.
    const std::string exec = DesktopEntryFile::execLine(program) + " %u";
    g_key_file_set_string(file.get(), group, "Exec", exec.c_str());
    g_key_file_set_string(file.get(), group, "TryExec", program.c_str());
    g_key_file_set_string(file.get(), group, "Icon", "noctavel");
    g_key_file_set_string(file.get(), group, "Terminal", "false");
    g_key_file_set_string(file.get(), group, "Categories", "AudioVideo;Audio;Utility;");
    // MimeType is a list whose items each end with a semicolon, even when there is just one.
    g_key_file_set_string(file.get(), group, "MimeType",
                          (std::string(XdgLinkHandler::mimeType) + ";").c_str());
    g_key_file_set_string(file.get(), group, "StartupNotify", "false");
    gsize length = 0;
    OwnedText data(g_key_file_to_data(file.get(), &length, nullptr));
    return data ? std::string(data.get(), length) : std::string();
}

// Compares the files, not the spelling of the paths, so a symbolic link and its target are the
// same place. A path that does not exist gives an error and thus false.
bool samePlace(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

std::vector<std::filesystem::path> systemApplicationFolders() {
    std::vector<std::filesystem::path> folders;
    // GLib owns this null-terminated array, so it is not freed here. An item such as /usr/share
    // becomes /usr/share/applications.
    for (const char* const* data = g_get_system_data_dirs(); *data; ++data)
        folders.push_back(std::filesystem::path(*data) / "applications");
    return folders;
}

// Does nothing where the tool is not installed. The child runs on its own and its outcome is not
// checked; argv points into `tool` and `folder`, which live until the spawn call has returned.
void refreshDatabase(const std::filesystem::path& applications) {
    OwnedText tool(g_find_program_in_path("update-desktop-database"));
    if (!tool)
        return;
    const std::string folder = applications.string();
    const char* argv[] = {tool.get(), "-q", folder.c_str(), nullptr};
    g_spawn_async(nullptr, const_cast<char**>(argv), nullptr,
                  GSpawnFlags(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
                  nullptr, nullptr, nullptr);
}

} // namespace

XdgLinkHandler::XdgLinkHandler()
    : XdgLinkHandler(posix::UserFolders::base("XDG_DATA_HOME", ".local/share") / "applications",
                     posix::UserFolders::base("XDG_CONFIG_HOME", ".config") / "mimeapps.list",
                     DesktopEntryFile::runningProgram(), systemApplicationFolders()) {}

XdgLinkHandler::XdgLinkHandler(std::filesystem::path applications, std::filesystem::path mimeApps,
                               std::filesystem::path program,
                               std::vector<std::filesystem::path> systemApplications)
    : applications_(std::move(applications)), mimeApps_(std::move(mimeApps)),
      program_(std::move(program)), systemApplications_(std::move(systemApplications)) {}

std::optional<std::string> XdgLinkHandler::ensure() {
    bool written = false;
    if (auto problem = ensureEntry(written))
        return problem;
    if (auto problem = ensureDefault())
        return problem;
    if (written)
        refreshDatabase(applications_);
    return std::nullopt;
}

// Writes the entry only when there is none that serves, or when the one in the user's folder names
// a program that can no longer be run. For example, after the program moved from /a/app to /b/app,
// the entry still names /a/app: it is not the same place and not executable, so it is rewritten
// for /b/app.
std::optional<std::string> XdgLinkHandler::ensureEntry(bool& written) {
    const auto path = applications_ / entryName;
    const auto entry = DesktopEntryFile::read(path, "desktop entry");
    if (entry.exists()) {
        if (!entry.file())
            return entry.problem(); // not ours to replace
        const std::string program = entry.program();
        if (samePlace(program, program_))
            return std::nullopt;
        if (DesktopEntryFile::isExecutable(program))
            return std::nullopt; // another program the user or another copy put there
    } else if (installedForThisProgram()) {
        // A package's own entry opens the links with this program already: a copy in the
        // user's folder would only hide it, and outlive the package.
        return std::nullopt;
    }
    if (program_.empty() || DesktopEntryFile::hasControlCharacters(program_.string()))
        return "The program's location cannot be written in a desktop entry";
    // Set before the outcome is known, which is harmless: if the write fails, ensure returns the
    // problem without reading the flag.
    written = true;
    return DesktopEntryFile::write(path, entryText(program_));
}

bool XdgLinkHandler::installedForThisProgram() const {
    for (const auto& folder : systemApplications_) {
        const auto entry = DesktopEntryFile::read(folder / entryName, "desktop entry");
        // An unreadable entry, or one for another program, does not end the search; the next
        // folder is tried.
        if (entry.exists() && entry.file() && samePlace(entry.program(), program_))
            return true;
    }
    return false;
}

std::optional<std::string> XdgLinkHandler::ensureDefault() {
    KeyFilePtr file(g_key_file_new());
    GError* error = nullptr;
    // The whole file is written back below, so the user's comments and translated keys have to be
    // kept while loading.
    const auto flags = GKeyFileFlags(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS);
    if (!g_key_file_load_from_file(file.get(), mimeApps_.c_str(), flags, &error)) {
        // A missing file is normal: the key file stays empty and a new one is written from it.
        // After other errors the function stops, since writing would replace settings that could
        // not be read. The message is copied before the error that owns it is freed.
        const bool missing = g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT);
        std::string message = error->message;
        g_error_free(error);
        if (!missing)
            return mimeApps_.string() + " cannot be read (" + message +
                   "), so links are left "
                   "to the desktop";
    }
    // Null when the group or the key is missing. An empty value counts as no choice, while a list
    // such as "a.desktop;b.desktop" stands as it is.
    OwnedText current(g_key_file_get_string(file.get(), defaultsGroup, mimeType, nullptr));
    if (current && *current.get())
        return std::nullopt; // a default is chosen already, ours or the user's
    // Changes this one key; the other groups and keys are written back as loaded.
    g_key_file_set_string(file.get(), defaultsGroup, mimeType, entryName);
    gsize length = 0;
    OwnedText data(g_key_file_to_data(file.get(), &length, nullptr));
    if (!data)
        return "The link settings could not be written";
    return DesktopEntryFile::write(mimeApps_, std::string(data.get(), length));
}

} // namespace platform::linux_impl

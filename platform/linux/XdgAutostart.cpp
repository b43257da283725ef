#include "platform/linux/XdgAutostart.h"

#include "platform/linux/AtomicFile.h"
#include "platform/linux/UserFolders.h"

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

constexpr const char* group = "Desktop Entry";

struct KeyFileFree {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileFree>;

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using Error = std::unique_ptr<GError, ErrorFree>;

struct StringFree {
    void operator()(char* text) const { g_free(text); }
};
using OwnedText = std::unique_ptr<char, StringFree>;

// The program the user starts. The panel runs as noctavel-panel, which `noctavel` beside it hands
// over to, and the entry names what the user would type.
std::filesystem::path runningProgram() {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (self.filename() == "noctavel-panel")
        return self.parent_path() / "noctavel";
    return self;
}

std::string describe(const std::filesystem::path& path, const std::string& what, int number) {
    return what + " " + path.string() + ": " + std::strerror(number);
}

// What is at the entry's place, read as a desktop entry.
struct EntryFile {
    bool exists = false;
    KeyFile file;
    std::string problem; // why it cannot be read; empty when it was
};

EntryFile readEntry(const std::filesystem::path& path) {
    EntryFile entry;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        // Under a file in place of the folder there can be no entry either.
        entry.exists = errno != ENOENT && errno != ENOTDIR;
        if (entry.exists)
            entry.problem = describe(path, "Cannot read", errno);
        return entry;
    }
    entry.exists = true;
    if (S_ISDIR(info.st_mode)) {
        entry.problem = path.string() + " is a folder, not a startup entry";
        return entry;
    }
    KeyFile file(g_key_file_new());
    GError* raw = nullptr;
    if (!g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_NONE, &raw)) {
        Error error(raw);
        entry.problem = path.string() + " is not a valid startup entry (" + error->message + ")";
        return entry;
    }
    if (!g_key_file_has_group(file.get(), group)) {
        entry.problem = path.string() + " is not a valid startup entry (no [Desktop Entry])";
        return entry;
    }
    entry.file = std::move(file);
    return entry;
}

bool isTrue(GKeyFile* file, const char* key) {
    OwnedText value(g_key_file_get_value(file, group, key, nullptr));
    return value && std::strcmp(value.get(), "true") == 0;
}

bool isFalse(GKeyFile* file, const char* key) {
    OwnedText value(g_key_file_get_value(file, group, key, nullptr));
    return value && std::strcmp(value.get(), "false") == 0;
}

bool turnedOffByUser(GKeyFile* file) {
    return isTrue(file, "Hidden") || isFalse(file, "X-GNOME-Autostart-enabled");
}

// The program the entry's Exec line starts, unquoted; empty when there is none.
std::string programOf(GKeyFile* file) {
    OwnedText exec(g_key_file_get_string(file, group, "Exec", nullptr));
    if (!exec)
        return {};
    int count = 0;
    char** argv = nullptr;
    if (!g_shell_parse_argv(exec.get(), &count, &argv, nullptr))
        return {};
    std::string program = count > 0 ? argv[0] : "";
    g_strfreev(argv);
    for (auto at = program.find("%%"); at != std::string::npos; at = program.find("%%", at + 1))
        program.erase(at, 1);
    return program;
}

bool isExecutable(const std::string& program) {
    return !program.empty() && program.front() == '/' && ::access(program.c_str(), X_OK) == 0;
}

bool hasControlCharacters(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) == 0x7f;
    });
}

std::string entryText(const std::filesystem::path& program) {
    KeyFile file(g_key_file_new());
    g_key_file_set_string(file.get(), group, "Type", "Application");
    g_key_file_set_string(file.get(), group, "Name", "Noctavel");
    g_key_file_set_string(file.get(), group, "Comment",
                          "What is playing and your live timers, at the top of the screen");
    // set_string adds the key file's own escaping on top of the Exec quoting, as the format
    // wants.
    g_key_file_set_string(file.get(), group, "Exec", XdgAutostart::execLine(program).c_str());
    g_key_file_set_string(file.get(), group, "TryExec", program.c_str());
    g_key_file_set_string(file.get(), group, "Icon", "noctavel");
    g_key_file_set_string(file.get(), group, "Terminal", "false");
    g_key_file_set_string(file.get(), group, "X-GNOME-Autostart-enabled", "true");
    gsize length = 0;
    OwnedText data(g_key_file_to_data(file.get(), &length, nullptr));
    return data ? std::string(data.get(), length) : std::string();
}

// Writes the text to a temporary file beside the path, flushes it and renames it into place.
std::optional<std::string> writeAtomically(const std::filesystem::path& path,
                                           const std::string& text) {
    std::error_code created;
    std::filesystem::create_directories(path.parent_path(), created);
    if (created)
        return describe(path.parent_path(), "Cannot create the folder", created.value());
    const auto failure =
        AtomicFile::replace(path, text, {.temporaryPrefix = path.string() + ".", .mode = 0644});
    if (!failure)
        return std::nullopt;
    if (failure->step == AtomicFile::Failure::Step::create)
        return describe(path.parent_path(), "Cannot write in", failure->error);
    return describe(path, "Cannot write", failure->error);
}

void launch(const std::vector<std::string>& arguments) {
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

std::string currentDesktop() {
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    std::string lower = desktop ? desktop : "";
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// The desktop's own startup-applications settings, when installed.
std::optional<std::vector<std::string>> settingsProgram() {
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

} // namespace

XdgAutostart::XdgAutostart()
    : XdgAutostart(UserFolders::base("XDG_CONFIG_HOME", ".config") / "autostart" /
                       "noctavel.desktop",
                   runningProgram()) {}

XdgAutostart::XdgAutostart(std::filesystem::path entry, std::filesystem::path program)
    : entry_(std::move(entry)), program_(std::move(program)) {}

std::string XdgAutostart::execLine(const std::filesystem::path& program) {
    std::string quoted = "\"";
    for (char c : program.string()) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
        if (c == '%')
            quoted += '%';
    }
    return quoted + "\"";
}

LoginItemStatus XdgAutostart::status() {
    const EntryFile entry = readEntry(entry_);
    if (!entry.exists)
        return LoginItemStatus::notRegistered;
    if (!entry.file)
        return LoginItemStatus::notFound;
    if (turnedOffByUser(entry.file.get()))
        return LoginItemStatus::requiresApproval;
    return isExecutable(programOf(entry.file.get())) ? LoginItemStatus::enabled
                                                     : LoginItemStatus::notFound;
}

std::optional<std::string> XdgAutostart::registerItem() {
    const EntryFile entry = readEntry(entry_);
    if (entry.exists && !entry.file)
        return entry.problem;
    if (entry.file && turnedOffByUser(entry.file.get()))
        return "Noctavel is turned off in the desktop's startup settings";
    if (program_.empty() || hasControlCharacters(program_.string()))
        return "The program's location cannot be written in a startup entry";
    return writeAtomically(entry_, entryText(program_));
}

std::optional<std::string> XdgAutostart::unregisterItem() {
    const EntryFile entry = readEntry(entry_);
    if (!entry.exists)
        return std::nullopt;
    struct stat info {};
    if (::lstat(entry_.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return entry.problem;
    if (::unlink(entry_.c_str()) != 0 && errno != ENOENT)
        return describe(entry_, "Cannot remove", errno);
    return std::nullopt;
}

void XdgAutostart::openSettings() {
    if (const auto program = settingsProgram()) {
        launch(*program);
        return;
    }
    std::error_code ignored;
    std::filesystem::create_directories(entry_.parent_path(), ignored);
    OwnedText uri(g_filename_to_uri(entry_.parent_path().c_str(), nullptr, nullptr));
    if (uri)
        g_app_info_launch_default_for_uri(uri.get(), nullptr, nullptr);
}

} // namespace platform::linux_impl

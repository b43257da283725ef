/*
 * Reads and writes a desktop entry and converts between a program's path and its Exec text. read()
 * separates three outcomes: nothing there, something there with a problem, or a parsed file. The
 * queries work on the parsed file and answer empty without one. write() creates the folder and
 * leaves the replacement to AtomicFile, turning a failure into a message for the user.
 */
#include "platform/linux/DesktopEntryFile.h"

#include "platform/linux/GLibHandles.h"
#include "platform/posix/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::linux_impl {

namespace {

std::string describe(const std::filesystem::path& path, const std::string& what, int number) {
    return what + " " + path.string() + ": " + std::strerror(number);
}

} // namespace

void DesktopEntryFile::KeyFileFree::operator()(GKeyFile* file) const {
    g_key_file_free(file);
}

DesktopEntryFile DesktopEntryFile::read(const std::filesystem::path& path,
                                        const std::string& kind) {
    DesktopEntryFile entry;
    struct stat info {};
    // lstat looks at a link itself, so a dangling link counts as existing and then fails to load
    // with a problem. A path that may not be searched also counts as existing.
    if (::lstat(path.c_str(), &info) != 0) {
        // Under a file in place of the folder there can be no entry either.
        entry.exists_ = errno != ENOENT && errno != ENOTDIR;
        if (entry.exists_)
            entry.problem_ = describe(path, "Cannot read", errno);
        return entry;
    }
    entry.exists_ = true;
    if (S_ISDIR(info.st_mode)) {
        entry.problem_ = path.string() + " is a folder, not a " + kind;
        return entry;
    }
    std::unique_ptr<GKeyFile, KeyFileFree> file(g_key_file_new());
    GError* error = nullptr;
    if (!g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_NONE, &error)) {
        entry.problem_ = path.string() + " is not a valid " + kind + " (" + error->message + ")";
        g_error_free(error);
        return entry;
    }
    if (!g_key_file_has_group(file.get(), group)) {
        entry.problem_ = path.string() + " is not a valid " + kind + " (no [Desktop Entry])";
        return entry;
    }
    // Set only after every check, so a non-null file() has the [Desktop Entry] group.
    entry.file_ = std::move(file);
    return entry;
}

std::string DesktopEntryFile::program() const {
    if (!file_)
        return {};
    // Two layers come off in order: GLib decodes the key file's escapes here, then the shell
    // parser removes the quotes. An unmatched quote gives an empty result.
    OwnedText exec(g_key_file_get_string(file_.get(), group, "Exec", nullptr));
    if (!exec)
        return {};
    int count = 0;
    char** argv = nullptr;
    if (!g_shell_parse_argv(exec.get(), &count, &argv, nullptr))
        return {};
    std::string program = count > 0 ? argv[0] : "";
    g_strfreev(argv);
    // Each "%%" stands for one percent sign. The search resumes after the one kept, so "a%%%%b"
    // becomes "a%%b"; starting again at the same place would shrink it to "a%b".
    for (auto at = program.find("%%"); at != std::string::npos; at = program.find("%%", at + 1))
        program.erase(at, 1);
    return program;
}

std::optional<std::string> DesktopEntryFile::value(const char* key) const {
    if (!file_)
        return std::nullopt;
    OwnedText text(g_key_file_get_value(file_.get(), group, key, nullptr));
    if (!text)
        return std::nullopt;
    return std::string(text.get());
}

std::optional<std::string> DesktopEntryFile::write(const std::filesystem::path& path,
                                                   const std::string& text) {
    std::error_code created;
    std::filesystem::create_directories(path.parent_path(), created);
    if (created)
        return describe(path.parent_path(), "Cannot create the folder", created.value());
    const auto failure = posix::AtomicFile::replace(
        path, text, {.temporaryPrefix = path.string() + ".", .mode = 0644});
    if (!failure)
        return std::nullopt;
    // A failure to create the temporary file concerns the folder, so the message names the folder
    // instead of the entry.
    if (failure->step == posix::AtomicFile::Failure::Step::create)
        return describe(path.parent_path(), "Cannot write in", failure->error);
    return describe(path, "Cannot write", failure->error);
}

std::filesystem::path DesktopEntryFile::runningProgram() {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    // An unreadable link leaves the path empty, and the empty path is returned.
    if (self.filename() == "noctavel-panel")
        return self.parent_path() / "noctavel";
    return self;
}

bool DesktopEntryFile::isExecutable(const std::string& program) {
    return !program.empty() && program.front() == '/' && ::access(program.c_str(), X_OK) == 0;
}

bool DesktopEntryFile::hasControlCharacters(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        // Where char is signed, the bytes of UTF-8 letters are negative and would pass for control
        // characters without the cast.
        return static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) == 0x7f;
    });
}

std::string DesktopEntryFile::execLine(const std::filesystem::path& program) {
    // Plain paths go unquoted: simple launchers (xdg-open without a desktop) take the first
    // word of the line as it stands.
    const std::string text = program.string();
    if (text.find_first_of(" \t\n\"'\\><~|&;$*?#()`") == std::string::npos) {
        std::string plain;
        for (char c : text) {
            plain += c;
            if (c == '%')
                plain += '%';
        }
        return plain;
    }
    std::string quoted = "\"";
    for (char c : program.string()) {
        // These four keep a special meaning inside double quotes. A percent sign is doubled in
        // both forms, as it would otherwise begin a field code: /opt/a b/50%$x becomes "/opt/a
        // b/50%%\$x".
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
        if (c == '%')
            quoted += '%';
    }
    return quoted + "\"";
}

} // namespace platform::linux_impl

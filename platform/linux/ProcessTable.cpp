/*
 * Reads process details from a directory tree laid out like /proc. list() and lastStartedId() keep
 * their handle open and start again from its beginning on each call, while the queries about one
 * process build its path from root_ and look it up afresh. read() joins three sources: the stat
 * text taken apart by parseStat(), the user owning the process's directory, and the exe link. A
 * process may end between two of these steps, so failing at either of the first two gives an empty
 * result, while a missing link only leaves the executable blank.
 */
#include "platform/linux/ProcessTable.h"

#include <algorithm>
#include <charconv>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::linux_impl {

namespace {

// Reads from the start of an open file, at most `limit` bytes.
std::string readFrom(int fd, std::size_t limit) {
    std::string text;
    char buffer[4096];
    while (text.size() < limit) {
        // Taking the offset from the text's length leaves the descriptor's own position alone, so
        // a file kept open, such as loadavg, is read from its start every time.
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(text.size()));
        // An error ends the loop just as the end of the file does: the caller gets what was read
        // so far, possibly an empty string.
        if (got <= 0)
            break;
        text.append(buffer, static_cast<size_t>(got));
        // /proc hands out a short read only at the end: no second call to learn that.
        if (static_cast<size_t>(got) < sizeof buffer)
            break;
    }
    return text;
}

std::optional<std::string> readSmallFile(const std::string& path, std::size_t limit = 16384) {
    platform::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return std::nullopt;
    return readFrom(fd.get(), limit);
}

template <typename Number> bool parseNumber(std::string_view text, Number& value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be the number: "12a" stops before the "a" and fails, as does a value too
    // large for the type. After a failure the value may already have been overwritten.
    return error == std::errc() && end == text.data() + text.size();
}

std::string baseName(std::string_view path) {
    auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

} // namespace

std::optional<ProcessInfo> parseStat(std::string_view text) {
    // "pid (command) state ppid ..." where the command may itself hold spaces and parentheses.
    const auto open = text.find(" (");
    // Searching from the end keeps a ')' inside the command: "7 (a) b) S 1" gives the command "a)
    // b".
    const auto close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return std::nullopt;
    ProcessInfo info;
    if (!parseNumber(text.substr(0, open), info.pid) || info.pid <= 0)
        return std::nullopt;
    info.command = std::string(text.substr(open + 2, close - open - 2));

    std::vector<std::string_view> fields; // from field 3 (state) on
    std::string_view rest = text.substr(close + 1);
    size_t position = 0;
    // Nothing after the twentieth field is used, so splitting stops there.
    while (position < rest.size() && fields.size() < 20) {
        while (position < rest.size() && (rest[position] == ' ' || rest[position] == '\n'))
            ++position;
        size_t end = position;
        while (end < rest.size() && rest[end] != ' ' && rest[end] != '\n')
            ++end;
        if (end > position)
            fields.push_back(rest.substr(position, end - position));
        position = end;
    }
    // fields[1] is the parent (field 4), fields[19] the start time (field 22).
    if (fields.size() < 20 || !parseNumber(fields[1], info.parent) ||
        !parseNumber(fields[19], info.startTime) || info.parent < 0)
        return std::nullopt;
    return info;
}

ProcessTable::ProcessTable(std::string root) : root_(std::move(root)) {}

std::vector<ProcessTable::Listed> ProcessTable::list() {
    std::vector<Listed> found;
    // Rewinding also makes the open stream show processes that started or ended since the last
    // listing.
    if (directory_)
        rewinddir(directory_.get());
    else
        directory_.reset(opendir(root_.c_str()));
    if (!directory_)
        return found;
    while (dirent* entry = readdir(directory_.get())) {
        pid_t pid = 0;
        std::string_view name(entry->d_name);
        // Entries whose names are not plain numbers, such as "self" or "loadavg", are skipped
        // here.
        if (!name.empty() && parseNumber(name, pid) && pid > 0)
            found.push_back({pid, static_cast<unsigned long long>(entry->d_ino)});
    }
    // readdir promises no order, so the ascending ids come from this sort.
    std::sort(found.begin(), found.end(),
              [](const Listed& a, const Listed& b) { return a.pid < b.pid; });
    return found;
}

std::optional<pid_t> ProcessTable::lastStartedId() {
    // A failed open leaves the descriptor empty, so the next call tries again.
    if (!loadavg_)
        loadavg_ = Fd(::open((root_ + "/loadavg").c_str(), O_RDONLY | O_CLOEXEC));
    if (!loadavg_)
        return std::nullopt;
    // "0.40 1.29 1.63 1/234 12345\n"
    const std::string text = readFrom(loadavg_.get(), 256);
    std::string_view line(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == ' '))
        line.remove_suffix(1);
    const auto space = line.rfind(' ');
    pid_t id = 0;
    // The sample line above gives 12345.
    if (space == std::string_view::npos || !parseNumber(line.substr(space + 1), id) || id <= 0)
        return std::nullopt;
    return id;
}

bool ProcessTable::exists(pid_t pid) const {
    return ::access((root_ + "/" + std::to_string(pid)).c_str(), F_OK) == 0;
}

std::optional<uid_t> ProcessTable::owner(pid_t pid) const {
    // The directory belongs to the process's user.
    struct stat status {};
    if (::stat((root_ + "/" + std::to_string(pid)).c_str(), &status) != 0)
        return std::nullopt;
    return status.st_uid;
}

std::optional<std::string> ProcessTable::environment(pid_t pid) const {
    // Environments run to a few kilobytes; far larger ones are read only so far.
    constexpr std::size_t limit = 256 * 1024;
    return readSmallFile(root_ + "/" + std::to_string(pid) + "/environ", limit);
}

std::optional<ProcessInfo> ProcessTable::read(pid_t pid) const {
    const std::string directory = root_ + "/" + std::to_string(pid);
    auto stat = readSmallFile(directory + "/stat");
    if (!stat)
        return std::nullopt;
    auto info = parseStat(*stat);
    if (!info || info->pid != pid)
        return std::nullopt;
    struct stat status {};
    if (::stat(directory.c_str(), &status) != 0)
        return std::nullopt;
    info->owner = status.st_uid;
    char target[4096];
    // readlink adds no terminating NUL, so the path is built from the returned length.
    ssize_t length = ::readlink((directory + "/exe").c_str(), target, sizeof target - 1);
    if (length > 0) {
        std::string_view path(target, static_cast<size_t>(length));
        // A replaced executable reads "/path (deleted)".
        constexpr std::string_view deleted = " (deleted)";
        // "/usr/bin/foo (deleted)" thus still ends up as "foo".
        if (path.ends_with(deleted))
            path.remove_suffix(deleted.size());
        info->executable = baseName(path);
    }
    return info;
}

} // namespace platform::linux_impl

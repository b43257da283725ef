#pragma once

#include "platform/Fd.h"

#include <dirent.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform::linux_impl {

// What /proc tells about one process.
struct ProcessInfo {
    pid_t pid = 0;
    pid_t parent = 0;
    std::string command;              // the kernel's short name (at most 15 bytes)
    std::string executable;           // file name of the running executable; empty when hidden
    unsigned long long startTime = 0; // clock ticks after boot: tells a reused id apart
    uid_t owner = 0;                  // the user the process runs as
};

// Reads processes from a /proc tree (the real one, or a fixture in tests). The tree and its
// loadavg stay open, so asking again whether anything started, or which processes exist, opens
// no file. Not thread-safe: the owner serialises calls.
class ProcessTable {
public:
    explicit ProcessTable(std::string root = "/proc");

    // A process as the directory listing shows it. The inode of a process's directory changes
    // when its id is taken by a new process, which tells a reused id apart without reading.
    struct Listed {
        pid_t pid = 0;
        unsigned long long inode = 0;
    };

    // The processes that exist now, by ascending id: one read of the directory, nothing read
    // per process.
    std::vector<Listed> list();
    // The id the kernel handed out last (the last field of loadavg). It moves whenever a process
    // or thread starts, so while it stays put no process has started. Absent where the tree does
    // not tell.
    std::optional<pid_t> lastStartedId();
    // Whether the process still exists (one that ended but was not yet waited for counts).
    bool exists(pid_t pid) const;
    // The user the process runs as; absent when it vanished.
    std::optional<uid_t> owner(pid_t pid) const;
    // Absent when the process vanished or its entry cannot be understood.
    std::optional<ProcessInfo> read(pid_t pid) const;
    // The environment the process started with (NUL-separated NAME=value, as the kernel keeps
    // it); absent when it vanished or is not ours to read.
    std::optional<std::string> environment(pid_t pid) const;

    const std::string& root() const { return root_; }

private:
    struct CloseDirectory {
        void operator()(DIR* directory) const { closedir(directory); }
    };

    std::string root_;
    std::unique_ptr<DIR, CloseDirectory> directory_; // opened on first use, then rewound
    Fd loadavg_;                                     // likewise, read again from its start
};

// Parses the text of /proc/<pid>/stat; absent when it is malformed.
std::optional<ProcessInfo> parseStat(std::string_view text);

} // namespace platform::linux_impl

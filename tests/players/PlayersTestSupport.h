#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace players_test {

// A private temporary directory (mode 0700), removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Where a program lives on PATH; absent when it is not installed.
std::optional<std::string> findProgram(const std::string& name);

// Runs a program to its end with output discarded; true when it exits with status 0.
bool run(const std::vector<std::string>& arguments);

// Runs ffmpeg quietly with the arguments (overwriting outputs); true on success.
bool ffmpeg(const std::vector<std::string>& arguments);

// A real mpv serving its JSON IPC at the socket path. Stopped when destroyed.
class MpvProcess {
public:
    // Starts mpv without audio or video output and waits until its socket accepts
    // connections (started() is false when it never does).
    MpvProcess(const std::string& socket, const std::vector<std::string>& extraArguments);
    ~MpvProcess();
    MpvProcess(const MpvProcess&) = delete;
    MpvProcess& operator=(const MpvProcess&) = delete;

    bool started() const { return started_; }

private:
    pid_t pid_ = -1;
    bool started_ = false;
};

} // namespace players_test

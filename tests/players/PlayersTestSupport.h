#pragma once

#include <functional>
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

// Media files made by ffmpeg once and kept under cacheRoot, so every test process (ctest runs
// each test in a process of its own) shares them. Each entry is an output file name and the
// ffmpeg arguments before it, where "{}" stands for the media folder; finish runs last. The
// folder name carries a hash of the recipe, so a changed recipe makes fresh files.
struct MediaRecipe {
    std::vector<std::pair<std::string, std::vector<std::string>>> files;
    std::string finishVersion; // change it when finish changes
    std::function<bool(const std::string& folder)> finish;
};
// The folder with the files, or absent when they could not be made.
std::optional<std::string> madeMedia(const std::string& cacheRoot, const std::string& name,
                                     const MediaRecipe& recipe);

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

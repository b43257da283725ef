#pragma once

#include "tests/support/ChildProcess.h"
#include "tests/support/TemporaryDirectory.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace players_test {

using testing_support::findProgram;
using testing_support::TemporaryDirectory;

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
    MpvProcess(const MpvProcess&) = delete;
    MpvProcess& operator=(const MpvProcess&) = delete;

    bool started() const { return started_; }

private:
    std::optional<testing_support::ChildProcess> process_;
    bool started_ = false;
};

} // namespace players_test

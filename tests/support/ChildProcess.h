#pragma once

#include <csignal>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testing_support {

// A process started with extra environment (an empty value removes a variable), in a process
// group of its own so that it and whatever it starts end together. It is killed when the thread
// that started it ends, so start it on the test's own thread.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& arguments,
                          const std::map<std::string, std::string>& environment = {});
    ~ChildProcess() { stop(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool running() const { return pid_ > 0; }

    // Signals the group, waits for the process and kills whatever the group left behind.
    void stop(int signal = SIGTERM);

private:
    pid_t pid_ = -1;
};

// A command that runs the arguments through /bin/sh with standard output and error going to the
// file, for a program whose output a test reads while it runs.
std::vector<std::string> withOutputTo(const std::vector<std::string>& arguments,
                                      const std::filesystem::path& file);

// Where a program is installed (the system folders first, then PATH); absent when it is not.
std::optional<std::string> findProgram(const std::string& name);

// Waits for a child to exit; its exit status (128 + the signal when a signal ended it), or
// nothing when it is still running at the end.
std::optional<int> waitForExit(pid_t pid, double seconds);

// Runs a program (looked up on PATH) to its end with its input and output on /dev/null; true when
// it exits with status 0.
bool runQuietly(const std::vector<std::string>& arguments);

// Whether a server listens on the Unix socket at the path.
bool acceptsConnections(const std::string& path);

// A copy of a program under another name, so /proc reports that name for it.
std::string copyProgramAs(const std::string& program, const std::filesystem::path& path);

} // namespace testing_support

#pragma once

// The stand-in Spotify client (tests/fixtures/mpris/spotify.py) run as a process named
// "spotify" on the test's session bus and PulseAudio server. It logs every MPRIS call it gets.

#include "tests/support/ChildProcess.h"
#include "tests/support/TemporaryDirectory.h"

#include <fstream>
#include <sstream>

namespace testing_support {

class FakeSpotify {
public:
    static std::optional<std::string> python() {
        auto found = findProgram("python3");
        if (found && std::system((*found + " -c 'import gi' 2>/dev/null").c_str()) != 0)
            return std::nullopt;
        return found;
    }

    FakeSpotify(const std::string& busAddress, const std::string& pulseServer,
                const std::vector<std::string>& options = {}) {
        const auto program = directory_.path() / "bin" / "spotify";
        std::filesystem::create_directories(program.parent_path());
        // A script of its own under the name, so /proc shows "spotify".
        std::ofstream copy(program);
        copy << "#!" << python().value_or("/usr/bin/python3") << "\n"
             << std::ifstream(NOCTAVEL_FIXTURES_DIR "/mpris/spotify.py").rdbuf();
        copy.close();
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        log_ = directory_.path() / "calls.log";
        std::vector<std::string> arguments{program.string(), "--log", log_.string()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        process_.emplace(
            arguments, std::map<std::string, std::string>{{"DBUS_SESSION_BUS_ADDRESS", busAddress},
                                                          {"PULSE_SERVER", pulseServer}});
    }

    pid_t pid() const { return process_->pid(); }
    // Ends it as a crash would.
    void kill() { process_->stop(SIGKILL); }

    // The calls it got, one line each ("PlayPause", "Seek 5000000").
    std::vector<std::string> calls() const {
        std::vector<std::string> lines;
        std::ifstream file(log_);
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
        return lines;
    }

private:
    TemporaryDirectory directory_;
    std::filesystem::path log_;
    std::optional<ChildProcess> process_;
};

} // namespace testing_support

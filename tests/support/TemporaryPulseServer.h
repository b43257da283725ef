#pragma once

// A private PulseAudio server for one test, and child processes that play a tone through it.

#include "tests/support/ChildProcess.h"
#include "tests/support/DesktopAccount.h"
#include "tests/support/Eventually.h"
#include "tests/support/TemporaryDirectory.h"

#include <cmath>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// "pulseaudio" without daemon mode, with a socket in a temporary directory and null sinks.
class TemporaryPulseServer {
public:
    struct Sink {
        std::string name;
        std::string description;
    };

    static std::optional<std::string> binary() { return findProgram("pulseaudio"); }

    // The server runs as the account (the test's own when none is given), whose clients alone
    // then reach it.
    explicit TemporaryPulseServer(const std::vector<Sink>& sinks,
                                  const DesktopAccount& account = DesktopAccount{}) {
        auto program = binary();
        if (!program)
            return;
        const auto runtime = directory_.path() / "runtime";
        const auto home = directory_.path() / "home";
        using std::filesystem::perms;
        account.ownDirectory(directory_.path(), perms::owner_all);
        account.ownDirectory(runtime, perms::owner_all);
        account.ownDirectory(home, perms::owner_all);
        socket_ = (directory_.path() / "native").string();
        std::vector<std::string> arguments{*program,
                                           "-n",
                                           "--daemonize=no",
                                           "--exit-idle-time=-1",
                                           "--disable-shm=yes",
                                           "--use-pid-file=no",
                                           "--system=no",
                                           "--realtime=no",
                                           "--high-priority=no",
                                           "--log-level=error",
                                           "-L",
                                           "module-native-protocol-unix socket=" + socket_ +
                                               " auth-anonymous=1"};
        for (const auto& sink : sinks) {
            arguments.push_back("-L");
            arguments.push_back("module-null-sink sink_name=" + sink.name +
                                " sink_properties=device.description=" + sink.description);
        }
        server_.emplace(
            account.command(arguments),
            std::map<std::string, std::string>{{"HOME", home.string()},
                                               {"XDG_RUNTIME_DIR", runtime.string()},
                                               {"XDG_CONFIG_HOME", (home / ".config").string()},
                                               {"PULSE_SERVER", ""},
                                               {"DISPLAY", ""}});
        ready_ = eventually([this] { return accepting(); }, 15);
    }

    bool ready() const { return ready_; }
    // The value for PULSE_SERVER.
    std::string address() const { return "unix:" + socket_; }
    const std::filesystem::path& directory() const { return directory_.path(); }
    // Ends the server as a crash would.
    void kill() {
        if (server_)
            server_->stop(SIGKILL);
    }

    // Environment for a client of this server.
    std::map<std::string, std::string> clientEnvironment() const {
        return {{"PULSE_SERVER", address()},
                {"HOME", (directory_.path() / "home").string()},
                {"XDG_RUNTIME_DIR", (directory_.path() / "runtime").string()},
                {"DISPLAY", ""}};
    }

    // Writes two minutes of a quiet 440 Hz tone as raw 16-bit mono samples at 8 kHz.
    std::string toneFile() const {
        const auto path = directory_.path() / "tone.raw";
        if (!std::filesystem::exists(path)) {
            std::ofstream file(path, std::ios::binary);
            for (int i = 0; i < 8000 * 120; ++i) {
                auto sample = static_cast<int16_t>(2000 * std::sin(i * 2 * M_PI * 440 / 8000));
                file.write(reinterpret_cast<const char*>(&sample), sizeof sample);
            }
        }
        return path.string();
    }

    // pacat's arguments to play the tone; the program path comes first.
    std::vector<std::string> toneArguments(const std::string& program) const {
        return {program,
                "--playback",
                "--raw",
                "--rate=8000",
                "--channels=1",
                "--format=s16le",
                "--server=" + address(),
                toneFile()};
    }

private:
    bool accepting() const { return acceptsConnections(socket_); }

    TemporaryDirectory directory_;
    std::string socket_;
    std::optional<ChildProcess> server_;
    bool ready_ = false;
};

} // namespace testing_support

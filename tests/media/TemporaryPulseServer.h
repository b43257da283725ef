/*
 * Starts real programs for tests and makes sure they are gone afterwards. TemporaryPulseServer
 * creates a temporary directory, runs the server in it as a ChildProcess and polls its socket
 * until it accepts a connection, so a test should check ready() before going on. Clients are
 * started as further ChildProcess objects with the environment and arguments the server object
 * hands out. Cleanup rests on destructors: a child is ended with its process group, and the
 * directory is removed after the server has stopped.
 */
#pragma once

// A private PulseAudio server for one test, and child processes that play a tone through it.
// Header-only so the program tests can share it.

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace testing_support {

// Looks in three fixed directories, in this order, and ignores PATH. The first executable match
// wins; nullopt means that none was found.
inline std::optional<std::string> findProgram(const std::string& name) {
    for (const char* directory : {"/usr/bin", "/bin", "/usr/local/bin"}) {
        std::string path = std::string(directory) + "/" + name;
        if (::access(path.c_str(), X_OK) == 0)
            return path;
    }
    return std::nullopt;
}

// A process started with extra environment, in a process group of its own so that it and
// whatever it starts end together.
class ChildProcess {
public:
    // The first argument must be the path of the program, since posix_spawn does not search PATH.
    // The child gets this process's environment with the given entries laid over it.
    ChildProcess(const std::vector<std::string>& arguments,
                 const std::map<std::string, std::string>& environment = {}) {
        std::map<std::string, std::string> merged;
        for (char** entry = environ; *entry; ++entry) {
            std::string text(*entry);
            auto equals = text.find('=');
            if (equals != std::string::npos)
                merged[text.substr(0, equals)] = text.substr(equals + 1);
        }
        for (const auto& [key, value] : environment) {
            // An empty value removes the variable: {"DISPLAY", ""} starts the child without
            // DISPLAY rather than with an empty one.
            if (value.empty())
                merged.erase(key);
            else
                merged[key] = value;
        }
        std::vector<std::string> pairs;
        for (const auto& [key, value] : merged)
            pairs.push_back(key + "=" + value);
        // These pointers refer into the strings of pairs, so pairs must be complete before the
        // first one is taken and must live until the spawn returns. The same holds for copies and
        // argv below.
        std::vector<char*> envp;
        for (auto& pair : pairs)
            envp.push_back(pair.data());
        envp.push_back(nullptr);
        // posix_spawn wants pointers to mutable characters, which the const arguments cannot give.
        std::vector<std::string> copies = arguments;
        std::vector<char*> argv;
        for (auto& argument : copies)
            argv.push_back(argument.data());
        argv.push_back(nullptr);

        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        // Group 0 means a new group whose id is the child's own pid, which is what lets stop()
        // address the group as -pid_.
        posix_spawnattr_setpgroup(&attributes, 0);
        // After a failed spawn the value left in pid_ is unspecified, so it is set to -1, the mark
        // for no child that running() and stop() test.
        if (posix_spawn(&pid_, argv[0], nullptr, &attributes, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawnattr_destroy(&attributes);
    }
    ~ChildProcess() { stop(); }
    // Two copies would signal and reap the same pid, which might belong to another process by
    // then.
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Holds from a successful spawn until stop(), which is what clears pid_.
    bool running() const { return pid_ > 0; }

    // Signals the whole group, waits for the child itself and then kills what remains of the
    // group. The wait has no time limit, so the signal must be one the child ends on. Later calls
    // return at once, which lets the destructor follow an explicit stop.
    void stop(int signal = SIGTERM) {
        // Needed for more than speed: with pid_ at -1, the negated value would be 1 and the signal
        // would go to process 1.
        if (pid_ <= 0)
            return;
        ::kill(-pid_, signal);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        ::kill(-pid_, SIGKILL); // anything the group left behind
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

// Whether a server listens on the Unix socket at the path.
inline bool acceptsConnections(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // copy() adds no terminator; the zero-filled address supplies it, which is why one byte is
    // left free. On Linux that leaves 107 bytes for the path.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    const bool connected =
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// Polls the condition every 20 ms until it holds or the time is up.
template <typename Condition> bool eventually(Condition condition, double seconds = 10) {
    // The steady clock keeps the limit right even if the system time is changed meanwhile.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One last look after the deadline, so a condition that came true during the final sleep still
    // counts and a limit of zero still checks once.
    return condition();
}

// A temporary directory removed with everything in it.
class TemporaryDirectory {
public:
    TemporaryDirectory() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "noctavel-test-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so pattern then holds the real name. On
        // failure path_ stays empty.
        if (::mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~TemporaryDirectory() {
        // The overload with an error code does not throw for file errors, which matters in a
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// "pulseaudio" without daemon mode, with a socket in a temporary directory and null sinks.
class TemporaryPulseServer {
public:
    // Both strings go into the module arguments without quotes, so neither may contain spaces.
    struct Sink {
        std::string name;
        std::string description;
    };

    static std::optional<std::string> binary() { return findProgram("pulseaudio"); }

    // Returns with the server started and its socket answering, or with ready() false if the
    // program is missing or 15 s pass without a connection.
    explicit TemporaryPulseServer(const std::vector<Sink>& sinks) {
        auto program = binary();
        if (!program)
            return;
        const auto runtime = directory_.path() / "runtime";
        const auto home = directory_.path() / "home";
        std::filesystem::create_directories(runtime);
        std::filesystem::create_directories(home);
        // A runtime directory is expected to be accessible to its owner alone.
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        socket_ = (directory_.path() / "native").string();
        // "-n" skips the default script, so just the modules listed here are loaded. The negative
        // idle time keeps the server alive without clients, and anonymous access spares them a
        // cookie.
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
        // Home, runtime and configuration directories point into the temporary directory, which
        // keeps the user's own PulseAudio settings out. The two empty values are removed from the
        // environment.
        server_.emplace(arguments, std::map<std::string, std::string>{
                                       {"HOME", home.string()},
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
        // There is no child if the program was not found. stop() also waits for the process, so
        // the server is gone when this returns.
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
        // Written on first use and reused later. The file has 8000 * 120 = 960,000 samples of two
        // bytes, or 1,920,000 bytes.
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
        // Raw data has no header, so rate, channels and format must match what toneFile() writes.
        // Building the arguments creates the file if needed.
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

    // Declared before the server so that it is destroyed after it; otherwise the directory would
    // be removed under a running process.
    TemporaryDirectory directory_;
    std::string socket_;
    std::optional<ChildProcess> server_;
    bool ready_ = false;
};

// A copy of a program under another name, so /proc reports that name for it.
inline std::string copyProgramAs(const std::string& program, const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    // Without overwrite_existing, copying to the same path a second time would fail.
    std::filesystem::copy_file(program, path, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path.string();
}

} // namespace testing_support

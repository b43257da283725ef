/*
 * Starts, watches and ends the programs that tests need. A long-lived child is forked into its own
 * process group, with a pipe telling the parent whether exec worked, and stopping it signals that
 * whole group. Short commands are spawned and waited for at once. The remaining helpers find or
 * copy programs, wrap a command so its output goes to a file, and probe Unix sockets.
 */
#include "tests/support/ChildProcess.h"

#include "tests/support/Eventually.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testing_support {

namespace {

// This process's environment with the changes applied, as "KEY=value" entries.
std::vector<std::string> mergedEnvironment(const std::map<std::string, std::string>& changes) {
    // A map keeps one value per name, so a change replaces the inherited entry instead of adding a
    // second one.
    std::map<std::string, std::string> merged;
    for (char** entry = environ; *entry; ++entry) {
        std::string text(*entry);
        auto equals = text.find('=');
        if (equals != std::string::npos)
            merged[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [key, value] : changes) {
        if (value.empty())
            merged.erase(key);
        else
            merged[key] = value;
    }
    std::vector<std::string> pairs;
    for (const auto& [key, value] : merged)
        pairs.push_back(key + "=" + value);
    return pairs;
}

// The strings as a null-terminated array for exec; the strings must outlive it.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> array;
    for (auto& text : strings)
        array.push_back(text.data());
    array.push_back(nullptr);
    return array;
}

} // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment) {
    // All strings and pointer arrays are built before the fork, because allocating memory in the
    // child is not async-signal-safe.
    auto pairs = mergedEnvironment(environment);
    auto copies = arguments;
    auto envp = pointers(pairs);
    auto argv = pointers(copies);

    // The child reports a failed exec through a pipe that a successful exec closes.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return;
    // Taken before the fork so the child can compare it with its own parent. If the test died
    // before the death signal was set up, that signal would never come, and the child exits
    // instead of calling exec.
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
        // Only async-signal-safe calls until exec. The kernel ends the child with the test: a
        // test that dies without running its destructors (a sanitizer halting it, a crash) must
        // not leave its peers holding its output open or answering the next test.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() == parent)
            ::execve(argv[0], argv.data(), envp.data());
        const int error = errno;
        [[maybe_unused]] auto written = ::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(report[1]);
    // A successful exec closes the pipe, so the read returns 0. A failed one delivers the errno,
    // so a positive count means the program never ran.
    int error = 0;
    ssize_t got = 0;
    while ((got = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    // The failed child is reaped here and the pid reset, so running() is false and stop() does
    // nothing.
    if (pid_ > 0 && got > 0) {
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

// The negative pid addresses the group. The wait has no time limit, so the signal must be one that
// ends the program.
void ChildProcess::stop(int signal) {
    if (pid_ <= 0)
        return;
    ::kill(-pid_, signal);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ::kill(-pid_, SIGKILL); // anything the group left behind
    pid_ = -1;
}

std::vector<std::string> withOutputTo(const std::vector<std::string>& arguments,
                                      const std::filesystem::path& file) {
    // Inside single quotes the shell expands nothing. A quote in the text closes the string, adds
    // an escaped quote and reopens it: it's becomes 'it'\''s'.
    const auto quoted = [](const std::string& text) {
        std::string out = "'";
        for (char c : text)
            out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return out + "'";
    };
    // With exec the program replaces the shell and keeps its pid, so signals and the exit status
    // are the program's own.
    std::string script = "exec";
    for (const auto& argument : arguments)
        script += " " + quoted(argument);
    script += " > " + quoted(file.string()) + " 2>&1";
    return {"/bin/sh", "-c", script};
}

std::optional<std::string> findProgram(const std::string& name) {
    // The system's programs come first: the tests need Debian's (its python3 has the GObject
    // bindings), not another one earlier on PATH.
    const char* path = std::getenv("PATH");
    const std::string directories = std::string("/usr/bin:/bin:") + (path ? path : "");
    std::size_t start = 0;
    while (start < directories.size()) {
        auto end = directories.find(':', start);
        if (end == std::string::npos)
            end = directories.size();
        const std::string candidate = directories.substr(start, end - start) + "/" + name;
        // Empty parts of the list are skipped, so a stray colon in PATH never makes a candidate of
        // "/name".
        if (end > start && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

std::optional<int> waitForExit(pid_t pid, double seconds) {
    std::optional<int> result;
    eventually(
        [&] {
            int status = 0;
            // Zero means still running and -1 an error; both keep polling until the time is up.
            // Success reaps the child, so its status can be collected only once.
            if (::waitpid(pid, &status, WNOHANG) != pid)
                return false;
            // For example, exit code 3 gives 3, and SIGKILL (9) gives 137.
            result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        },
        seconds);
    return result;
}

bool runQuietly(const std::vector<std::string>& arguments) {
    auto copies = arguments;
    auto argv = pointers(copies);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const bool spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!spawned)
        return false;
    int status = 0;
    // A signal handled by the test can interrupt the wait, which is then repeated so the child is
    // still reaped.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool acceptsConnections(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most one byte less than the field holds; the zeroed structure supplies the
    // terminator.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    const bool connected =
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

std::string copyProgramAs(const std::string& program, const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    std::filesystem::copy_file(program, path, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path.string();
}

} // namespace testing_support

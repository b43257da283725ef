#include "tests/players/PlayersTestSupport.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace players_test {

namespace {

pid_t spawn(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int waitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

bool accepts(const std::string& socket) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    socket.copy(address.sun_path, sizeof address.sun_path - 1);
    bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

} // namespace

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "noctavel-players-XXXXXX");
    path_ = mkdtemp(pattern.data()) ? pattern : std::string();
}

TempDir::~TempDir() {
    if (path_.empty())
        return;
    std::error_code ignored;
    // Tests may leave read-only folders behind; open them up so everything can go.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            chmod(it->path().c_str(), 0700);
    std::filesystem::remove_all(path_, ignored);
}

std::optional<std::string> findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string directories = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= directories.size()) {
        auto end = directories.find(':', start);
        if (end == std::string::npos)
            end = directories.size();
        std::string candidate = directories.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

bool run(const std::vector<std::string>& arguments) {
    pid_t pid = spawn(arguments);
    if (pid < 0)
        return false;
    int status = waitFor(pid);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool ffmpeg(const std::vector<std::string>& arguments) {
    std::vector<std::string> command{"ffmpeg", "-nostdin", "-v", "error", "-y"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return run(command);
}

std::optional<std::string> madeMedia(const std::string& cacheRoot, const std::string& name,
                                     const MediaRecipe& recipe) {
    std::string key = recipe.finishVersion;
    for (const auto& [file, arguments] : recipe.files) {
        key += "\n" + file;
        for (const auto& argument : arguments)
            key += "\t" + argument;
    }
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016zx", std::hash<std::string>{}(key));
    std::filesystem::path folder = std::filesystem::path(cacheRoot) / (name + "-" + hash);
    std::error_code error;
    if (std::filesystem::exists(folder / "ready", error))
        return folder.string();

    // Made aside and moved in at once, so parallel tests never see half a set.
    std::filesystem::create_directories(cacheRoot, error);
    std::string scratch = (std::filesystem::path(cacheRoot) / (name + "-making-XXXXXX")).string();
    if (!mkdtemp(scratch.data()))
        return std::nullopt;
    auto expand = [&](std::string argument) {
        for (auto at = argument.find("{}"); at != std::string::npos; at = argument.find("{}"))
            argument.replace(at, 2, scratch);
        return argument;
    };
    bool made = true;
    for (const auto& [file, arguments] : recipe.files) {
        std::vector<std::string> command;
        for (const auto& argument : arguments)
            command.push_back(expand(argument));
        command.push_back(scratch + "/" + file);
        if (!(made = ffmpeg(command)))
            break;
    }
    if (made && recipe.finish)
        made = recipe.finish(scratch);
    if (made) {
        std::ofstream(scratch + "/ready") << "ready\n";
        std::filesystem::rename(scratch, folder, error);
    }
    std::filesystem::remove_all(scratch, error);
    if (std::filesystem::exists(folder / "ready", error))
        return folder.string();
    return std::nullopt;
}

MpvProcess::MpvProcess(const std::string& socket, const std::vector<std::string>& extraArguments) {
    std::vector<std::string> command{"mpv",
                                     "--no-config",
                                     "--vo=null",
                                     "--ao=null",
                                     "--idle=no",
                                     "--really-quiet",
                                     "--input-ipc-server=" + socket};
    command.insert(command.end(), extraArguments.begin(), extraArguments.end());
    pid_ = spawn(command);
    if (pid_ < 0)
        return;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (accepts(socket)) {
            started_ = true;
            return;
        }
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

MpvProcess::~MpvProcess() {
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    waitFor(pid_);
}

} // namespace players_test

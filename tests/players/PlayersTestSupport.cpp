/*
 * Makes media files with ffmpeg for tests, keeping them in a cache between runs, and starts an mpv
 * that tests can talk to over a socket. A set is built in a scratch folder, finished, marked ready
 * and then renamed into place, so a folder with the marker is a whole set. Failures come back as
 * false, an empty optional or an unstarted process, leaving the caller to skip or fail.
 */
#include "tests/players/PlayersTestSupport.h"

#include "tests/support/Eventually.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

namespace players_test {

bool ffmpeg(const std::vector<std::string>& arguments) {
    std::vector<std::string> command{"ffmpeg", "-nostdin", "-v", "error", "-y"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return testing_support::runQuietly(command);
}

std::optional<std::string> madeMedia(const std::string& cacheRoot, const std::string& name,
                                     const MediaRecipe& recipe) {
    // The key covers everything that shapes the files, so a changed recipe gets a new folder. A
    // finish function can't be hashed; its version text must change whenever its effect does.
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
    // mkdtemp writes the unique name into the string itself, so scratch is the real path from here
    // on.
    if (!mkdtemp(scratch.data()))
        return std::nullopt;
    auto expand = [&](std::string argument) {
        for (auto at = argument.find("{}"); at != std::string::npos; at = argument.find("{}"))
            argument.replace(at, 2, scratch);
        return argument;
    };
    bool made = true;
    // Order matters: through {} an argument can name a file made earlier in the list.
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
        // If a parallel run got there first, renaming onto its filled folder fails. That error is
        // ignored, this copy is removed, and the check below finds the other run's set.
        std::filesystem::rename(scratch, folder, error);
    }
    std::filesystem::remove_all(scratch, error);
    if (std::filesystem::exists(folder / "ready", error))
        return folder.string();
    return std::nullopt;
}

MpvProcess::MpvProcess(const std::string& socket, const std::vector<std::string>& extraArguments) {
    auto program = findProgram("mpv");
    if (!program)
        return;
    std::vector<std::string> command{*program,
                                     "--no-config",
                                     "--vo=null",
                                     "--ao=null",
                                     "--idle=no",
                                     "--really-quiet",
                                     "--input-ipc-server=" + socket};
    // Added last, so a test can override the defaults above as well as name what to play.
    command.insert(command.end(), extraArguments.begin(), extraArguments.end());
    process_.emplace(command);
    if (!process_->running())
        return;
    // Ready once the socket accepts connections; an mpv that exits first never will be.
    started_ = testing_support::eventually([&] {
                   // WNOHANG makes this a poll, ending the wait early if mpv has exited. That also
                   // counts as success here, hence the second connection check afterwards.
                   return testing_support::acceptsConnections(socket) ||
                          ::waitpid(process_->pid(), nullptr, WNOHANG) == process_->pid();
               }) &&
               testing_support::acceptsConnections(socket);
}

} // namespace players_test

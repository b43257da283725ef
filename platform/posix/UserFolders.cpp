/*
 * Finds base folders from the environment and falls back step by step, passing over unset, empty
 * and relative values, so a result does not depend on the working directory.
 */
#include "platform/posix/UserFolders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace platform::posix {

std::filesystem::path UserFolders::home() {
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return home;
    passwd entry{};
    passwd* found = nullptr;
    // The entry's strings point into this buffer, so it must live until pw_dir has been copied
    // into the returned path.
    std::vector<char> buffer(16384);
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/')
        return found->pw_dir;
    return "/";
}

std::filesystem::path UserFolders::base(const char* variable, const char* defaultBelowHome) {
    if (const char* named = std::getenv(variable); named && named[0] == '/')
        return named;
    return home() / defaultBelowHome;
}

} // namespace platform::posix

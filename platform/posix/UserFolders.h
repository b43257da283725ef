#pragma once

#include <filesystem>

namespace platform::posix {

// The user's base folders, as the XDG base-directory rules find them.
struct UserFolders {
    // $HOME when it is an absolute path, else the user's entry in the password database, else "/".
    static std::filesystem::path home();
    // The folder the variable names ("XDG_CONFIG_HOME") when it is an absolute path, else the
    // default below the home folder (".config").
    static std::filesystem::path base(const char* variable, const char* defaultBelowHome);
};

} // namespace platform::posix

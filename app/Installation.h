#pragma once

#include <filesystem>
#include <vector>

// Where the program runs from and where installed applications live: the user's ~/.local/lib
// first, then the computer's /opt, /usr/local/lib and /usr/lib.
namespace Installation {

// The running program's bundle; empty when it cannot be found.
std::filesystem::path mainBundle();
std::vector<std::filesystem::path> applicationDirectories();
// Whether the bundle lies inside one of the directories, symbolic links resolved on both sides.
bool isInside(const std::filesystem::path& bundle,
              const std::vector<std::filesystem::path>& directories);

} // namespace Installation

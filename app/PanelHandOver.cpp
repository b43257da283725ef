#include "app/Modes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

// The panel is a program of its own beside this one in the bundle. Replacing this process keeps
// its id, arguments, environment and standard streams, so to whoever started it nothing changes.
int startPanel(char** argv) {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::string panel = (self.parent_path() / "noctavel-panel").string();
    if (!error)
        ::execv(panel.c_str(), argv);
    const int cause = error ? error.value() : errno;
    std::fprintf(stderr, "noctavel: cannot start %s: %s\n", panel.c_str(), std::strerror(cause));
    return 1;
}

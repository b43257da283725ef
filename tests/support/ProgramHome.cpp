/*
 * Makes the folders on disk and builds the variables that name them, so a program started with
 * that environment keeps its files below one temporary directory.
 */
#include "tests/support/ProgramHome.h"

namespace testing_support {

ProgramHome::ProgramHome() {
    for (const char* folder : {"config", "cache", "data", "runtime", "home"})
        std::filesystem::create_directories(path() / folder);
    // create_directories leaves the mode to the umask, so the runtime folder is narrowed to 0700
    // afterwards.
    std::filesystem::permissions(runtime(), std::filesystem::perms::owner_all);
}

std::map<std::string, std::string> ProgramHome::environment() const {
    // Nothing here creates no-system-bus, so a connection there fails instead of reaching the
    // machine's bus.
    return {{"HOME", (path() / "home").string()},
            {"XDG_CONFIG_HOME", (path() / "config").string()},
            {"XDG_CACHE_HOME", (path() / "cache").string()},
            {"XDG_DATA_HOME", (path() / "data").string()},
            {"XDG_RUNTIME_DIR", runtime().string()},
            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + busSocket().string()},
            {"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (path() / "no-system-bus").string()},
            {"NO_AT_BRIDGE", "1"}};
}

} // namespace testing_support

#pragma once

#include "tests/support/TemporaryDirectory.h"

#include <filesystem>
#include <map>
#include <string>

namespace testing_support {

// A private user's folders for the real program under one temporary folder (config, cache, data,
// home, and a runtime folder only the user may enter) and the environment that points the program
// at them, with no system bus and no accessibility bridge.
class ProgramHome {
public:
    ProgramHome();

    const std::filesystem::path& path() const { return directory_.path(); }
    std::filesystem::path runtime() const { return path() / "runtime"; }
    // Where a session bus for the program puts its socket.
    std::filesystem::path busSocket() const { return runtime() / "bus"; }
    // The preferences file the program keeps.
    std::filesystem::path preferences() const {
        return path() / "config" / "noctavel" / "defaults.json";
    }

    // HOME, the XDG folders, the session bus at busSocket() and none for the system.
    std::map<std::string, std::string> environment() const;

private:
    TemporaryDirectory directory_;
};

} // namespace testing_support

#include "tests/support/PrivateSessionBus.h"

#include "tests/support/Eventually.h"

#include <cstdlib>

namespace testing_support {

namespace {

// GIO loads whatever modules the machine has the first time it is used, gvfs's among them, and
// their threads and locks then run inside the test (the thread sanitizer reports gvfs's own
// faults) or keep a benchmark from ending. Every program with a private bus uses GIO, so before
// anything does, this one keeps it to the local file system and its own volume monitor; the
// programs the tests start inherit that.
const bool gioKeptToItsOwnModules = [] {
    ::setenv("GIO_USE_VFS", "local", 1);
    ::setenv("GIO_USE_VOLUME_MONITOR", "unix", 1);
    return true;
}();

} // namespace

bool gioKeptLocal() {
    return gioKeptToItsOwnModules;
}

PrivateSessionBus::PrivateSessionBus() {
    directory_.emplace();
    socket_ = (directory_->path() / "bus").string();
    start({}, {});
}

PrivateSessionBus::PrivateSessionBus(const std::filesystem::path& socket,
                                     const std::vector<std::string>& launcher,
                                     const std::map<std::string, std::string>& environment)
    : socket_(socket.string()) {
    start(launcher, environment);
}

void PrivateSessionBus::start(const std::vector<std::string>& launcher,
                              const std::map<std::string, std::string>& environment) {
    auto program = binary();
    if (!program)
        return;
    std::vector<std::string> command = launcher;
    for (const auto& argument : {*program, std::string("--session"), std::string("--nofork"),
                                 std::string("--nopidfile"), "--address=" + address()})
        command.push_back(argument);
    daemon_.emplace(command, environment);
    ready_ = eventually([this] { return acceptsConnections(socket_); });
}

} // namespace testing_support

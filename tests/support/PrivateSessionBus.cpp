#include "tests/support/PrivateSessionBus.h"

#include "tests/support/Eventually.h"

namespace testing_support {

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

#pragma once

#include "tests/support/ChildProcess.h"
#include "tests/support/TemporaryDirectory.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// Whether GIO is kept to the local file system in this program: set before main() in every
// program that links this file, whichever modules (gvfs) the machine has.
bool gioKeptLocal();

// A session bus of the test's own: dbus-daemon listening on a Unix socket.
class PrivateSessionBus {
public:
    static std::optional<std::string> binary() { return findProgram("dbus-daemon"); }

    // The socket in a temporary folder of the bus's own.
    PrivateSessionBus();
    // The socket at the path; the daemon runs behind the launcher (a command prefix such as
    // setpriv's, empty for none) with the environment changes.
    explicit PrivateSessionBus(const std::filesystem::path& socket,
                               const std::vector<std::string>& launcher = {},
                               const std::map<std::string, std::string>& environment = {});

    bool ready() const { return ready_; }
    // The value for DBUS_SESSION_BUS_ADDRESS.
    std::string address() const { return "unix:path=" + socket_; }

private:
    void start(const std::vector<std::string>& launcher,
               const std::map<std::string, std::string>& environment);

    std::optional<TemporaryDirectory> directory_;
    std::string socket_;
    std::optional<ChildProcess> daemon_;
    bool ready_ = false;
};

} // namespace testing_support

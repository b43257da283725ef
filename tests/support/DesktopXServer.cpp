/*
 * Launches Xvfb and blocks until it reports its display number through a pipe. The display name
 * stays empty, and ready() false, when the program is absent, the pipe fails, or the server exits
 * or stays silent.
 */
#include "tests/support/DesktopXServer.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace testing_support {

DesktopXServer::DesktopXServer(const std::string& screen) {
    auto program = binary();
    // The write end must stay open across exec because Xvfb is given its number; only the read end
    // is marked close-on-exec.
    int fds[2];
    if (!program || ::pipe(fds) != 0)
        return;
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    server_.emplace(std::vector<std::string>{*program, "-displayfd", std::to_string(fds[1]),
                                             "-screen", "0", screen, "-nolisten", "tcp", "-wr",
                                             "-noreset"});
    ::close(fds[1]);
    // Xvfb writes the number it chose and a newline once it accepts clients.
    std::string number;
    pollfd reader{fds[0], POLLIN, 0};
    // The number may arrive in pieces, so reading goes on until the newline. Each wait is limited
    // to 15 seconds.
    while (number.find('\n') == std::string::npos && ::poll(&reader, 1, 15000) > 0) {
        char buffer[16];
        const ssize_t count = ::read(fds[0], buffer, sizeof buffer);
        if (count <= 0)
            break;
        number.append(buffer, static_cast<size_t>(count));
    }
    ::close(fds[0]);
    // "99\n" becomes ":99"; without the newline the number may be cut short and is dropped.
    if (number.find('\n') != std::string::npos)
        display_ = ":" + number.substr(0, number.find('\n'));
}

} // namespace testing_support

#pragma once

#include "tests/support/ChildProcess.h"

#include <optional>
#include <string>

namespace testing_support {

// Xvfb on a display number it picks itself (-displayfd), one screen of the given size, a white
// root window so that anything drawn shows against it. Not named PrivateXServer: that is the
// X11 tests' server (tests/platform/PrivateXServer.h), and two classes of one name in one
// namespace break the one-definition rule once linked into the same test binary.
class DesktopXServer {
public:
    static std::optional<std::string> binary() { return findProgram("Xvfb"); }

    explicit DesktopXServer(const std::string& screen = "1512x982x24");

    bool ready() const { return !display_.empty(); }
    // ":N", for DISPLAY.
    const std::string& display() const { return display_; }
    // The server's process, for measuring what drawing costs it.
    pid_t pid() const { return server_ ? server_->pid() : -1; }

private:
    std::optional<ChildProcess> server_;
    std::string display_;
};

} // namespace testing_support

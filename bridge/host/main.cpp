// NoctavelChrome: the native-messaging host Chrome starts for the extension. It relays each
// frame from the extension to the application's message port and writes the reply back.
#include "bridge/AppBundle.h"
#include "bridge/ChromeWire.h"
#include "bridge/host/HostRelay.h"
#include "platform/linux/UnixMessagePort.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

constexpr std::int32_t requestMessageId = 1;
constexpr double sendSeconds = 0.3;
constexpr double receiveSeconds = 0.3;
const std::string empty = "{}";

// The application bundle: the program's own path (argument 0) with links resolved, less its
// last three components (the program file, "Helpers", "Contents").
std::optional<AppBundle> bundleOf(const char* argument0) {
    if (!argument0 || !*argument0)
        return std::nullopt;
    std::error_code error;
    auto helper = std::filesystem::canonical(argument0, error);
    if (error)
        return std::nullopt;
    return AppBundle::open(helper.parent_path().parent_path().parent_path());
}

// The connection to the application, looked up when needed and forgotten after any failure,
// so the application may start, stop or restart while the host runs.
class Forwarder {
public:
    std::string forward(std::string_view body) {
        if (!port_ || !port_->isValid())
            port_ = platform::linux_impl::connectUnixPort(ChromeWire::port());
        if (!port_)
            return empty;
        auto reply = port_->sendRequest(requestMessageId, body, platform::Seconds(sendSeconds),
                                        platform::Seconds(receiveSeconds));
        if (!reply || reply->empty()) {
            port_.reset();
            return empty;
        }
        return *reply;
    }

private:
    std::unique_ptr<platform::RemotePort> port_;
};

} // namespace

int main(int argc, char** argv) {
    auto bundle = bundleOf(argc > 0 ? argv[0] : nullptr);
    if (!bundle)
        return 1;
    if (argc < 2)
        return 1;
    if (argv[1] != ChromeWire::extensionOrigin(*bundle))
        return 1;
    // A browser that has gone away shows up as a failed write, not as a fatal signal.
    std::signal(SIGPIPE, SIG_IGN);
    Forwarder forwarder;
    HostRelay relay(
        [](char* buffer, std::size_t size) { return ::read(STDIN_FILENO, buffer, size); },
        [](const char* buffer, std::size_t size) { return ::write(STDOUT_FILENO, buffer, size); },
        [&forwarder](std::string_view body) { return forwarder.forward(body); });
    return relay.run();
}

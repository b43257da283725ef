// Feeds the host's relay loop arbitrary standard input, delivered in pieces whose sizes come
// from the input itself. The loop must end cleanly at the end of input or at a refused frame,
// never ask the forwarder for a body outside 1...16384 bytes, and answer each body with
// exactly one frame.
#include "bridge/ChromeWire.h"
#include "bridge/host/HostRelay.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte chooses the largest piece a single read returns (1 to 256 bytes).
    std::size_t piece = std::size_t{data[0]} + 1;
    const char* input = reinterpret_cast<const char*>(data + 1);
    std::size_t remaining = size - 1;
    std::string output;
    std::size_t forwarded = 0;
    HostRelay relay(
        [&](char* buffer, std::size_t wanted) -> ssize_t {
            std::size_t count = std::min({wanted, piece, remaining});
            std::memcpy(buffer, input, count);
            input += count;
            remaining -= count;
            return static_cast<ssize_t>(count);
        },
        [&](const char* buffer, std::size_t count) -> ssize_t {
            // Hand back at most 3 bytes per write, so short writes are exercised.
            std::size_t taken = std::min<std::size_t>(count, 3);
            output.append(buffer, taken);
            return static_cast<ssize_t>(taken);
        },
        [&](std::string_view body) {
            require(!body.empty() && body.size() <= ChromeWire::maxBytes);
            ++forwarded;
            return forwarded % 2 ? std::string("{}") : std::string(body.substr(0, 7));
        });
    require(relay.run() == HostRelay::finished);

    // The output is exactly one frame per forwarded body.
    std::size_t frames = 0;
    for (std::size_t at = 0; at < output.size(); ++frames) {
        require(output.size() - at >= 4);
        std::uint32_t length;
        std::memcpy(&length, output.data() + at, 4);
        require(length >= 1 && length <= 7);
        at += 4 + length;
        require(at <= output.size());
    }
    require(frames == forwarded);
    return 0;
}

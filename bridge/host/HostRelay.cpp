/*
 * Copies length-prefixed frames between a reader, a forwarding function and a writer, one at a
 * time: the next request is not read until the previous reply is written. The loop ends through an
 * exit status when input stops, a length is refused or a transfer fails.
 */
#include "bridge/host/HostRelay.h"

#include "bridge/ChromeWire.h"

#include <cerrno>
#include <cstring>

namespace {
constexpr std::size_t headerBytes = sizeof(std::uint32_t);
}

HostRelay::HostRelay(Reader reader, Writer writer, Forward forward)
    : reader_(std::move(reader)), writer_(std::move(writer)), forward_(std::move(forward)) {}

int HostRelay::run() {
    std::string header;
    std::string body;
    for (;;) {
        // The test asks whether a status is present, not whether it is nonzero, so a clean end
        // with status 0 also leaves the loop.
        if (auto status = exitStatusOf(readExactly(header, headerBytes)))
            return *status;
        std::uint32_t length = 0;
        std::memcpy(&length, header.data(), headerBytes);
        // Checked before the body buffer is sized, so a header cannot demand more than 16384
        // bytes; 16385 ends the run with its body unread.
        if (length == 0 || length > ChromeWire::maxBytes)
            return finished;
        if (auto status = exitStatusOf(readExactly(body, length)))
            return *status;
        std::string reply = forward_(body);
        auto replyLength = static_cast<std::uint32_t>(reply.size());
        std::string frame(headerBytes, '\0');
        std::memcpy(frame.data(), &replyLength, headerBytes);
        frame += reply;
        if (!writeAll(frame))
            return failed;
    }
}

std::optional<int> HostRelay::exitStatusOf(Fill fill) {
    switch (fill) {
    case Fill::complete:
        return std::nullopt;
    case Fill::ended:
        return finished;
    case Fill::failed:
        break;
    }
    return failed;
}

// Input that ends partway through a frame also counts as ended, so a truncated frame is never
// forwarded.
HostRelay::Fill HostRelay::readExactly(std::string& into, std::size_t count) {
    into.resize(count);
    std::size_t held = 0;
    while (held < count) {
        ssize_t got = reader_(into.data() + held, count - held);
        if (got > 0) {
            held += static_cast<std::size_t>(got);
        } else if (got == 0) {
            return Fill::ended;
        } else if (errno != EINTR) {
            return Fill::failed;
        }
    }
    return Fill::complete;
}

bool HostRelay::writeAll(const std::string& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t put = writer_(bytes.data() + written, bytes.size() - written);
        // Short writes continue from the offset reached. Zero counts as failure, since retrying it
        // could loop forever.
        if (put > 0)
            written += static_cast<std::size_t>(put);
        else if (put == 0 || errno != EINTR)
            return false;
    }
    return true;
}

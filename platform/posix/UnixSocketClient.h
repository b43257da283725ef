#pragma once

#include "platform/Fd.h"

#include <filesystem>
#include <optional>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/un.h>

namespace platform::posix {

// The address of the Unix-domain socket at the path; nothing when the path does not fit one.
std::optional<sockaddr_un> unixSocketAddress(const std::filesystem::path& path);

// Whether the process at the other end of a connected Unix-domain socket runs as this user
// (SO_PEERCRED); its process id goes to peerProcess when it does.
bool peerIsSameUser(int fd, pid_t* peerProcess = nullptr);

// How a client socket behaves once connected.
struct UnixSocketOptions {
    // Reads and writes return at once instead of waiting.
    bool nonBlocking = false;
    // How long a blocking connect, read or write may wait; without it they wait for good.
    std::optional<timeval> timeout;
};

// A stream socket connected to the Unix-domain socket at the path, served by a process of this
// user: anyone else's socket is hung up on, since it could stand in for ours. Invalid when the
// path does not fit an address, nothing listens there or the peer is another user; the peer's
// process id goes to peerProcess on success.
Fd connectToOwnUnixSocket(const std::filesystem::path& path, const UnixSocketOptions& options,
                          pid_t* peerProcess = nullptr);

} // namespace platform::posix

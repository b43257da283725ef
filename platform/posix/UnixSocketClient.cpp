/*
 * Connects to a Unix-domain socket and hands it out only after the kernel has confirmed that the
 * peer runs under this user's id. The address is built first, the timeouts are set before
 * connecting, and the peer is checked last, before any data is exchanged.
 */
#include "platform/posix/UnixSocketClient.h"

#include <cstring>
#include <string>
#include <unistd.h>

namespace platform::posix {

std::optional<sockaddr_un> unixSocketAddress(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    // A path as long as the array is refused too, because the terminating NUL copied below needs
    // the last byte.
    if (text.size() >= sizeof(address.sun_path))
        return std::nullopt;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

bool peerIsSameUser(int fd, pid_t* peerProcess) {
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    if (length != sizeof(credentials) || credentials.uid != ::getuid())
        return false;
    // Written only after the user id has matched, so a refused peer leaves the caller's variable
    // untouched.
    if (peerProcess)
        *peerProcess = credentials.pid;
    return true;
}

Fd connectToOwnUnixSocket(const std::filesystem::path& path, const UnixSocketOptions& options,
                          pid_t* peerProcess) {
    const auto address = unixSocketAddress(path);
    if (!address)
        return Fd();
    const int type = SOCK_STREAM | SOCK_CLOEXEC | (options.nonBlocking ? SOCK_NONBLOCK : 0);
    Fd fd(::socket(AF_UNIX, type, 0));
    if (!fd)
        return Fd();
    // Set before the connect because the send timeout also limits how long a blocking connect may
    // wait.
    if (const auto& timeout = options.timeout;
        timeout &&
        (::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &*timeout, sizeof *timeout) != 0 ||
         ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &*timeout, sizeof *timeout) != 0))
        return Fd();
    // A Unix-domain connect either completes at once or fails (EAGAIN: backlog full), even on
    // a non-blocking socket.
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0)
        return Fd();
    if (!peerIsSameUser(fd.get(), peerProcess))
        return Fd();
    return fd;
}

} // namespace platform::posix

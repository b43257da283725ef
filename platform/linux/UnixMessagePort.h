#pragma once

#include "platform/MessagePort.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace platform::linux_impl {

// Message ports as Unix-domain stream sockets.
//
// Location: a port named N is the socket $XDG_RUNTIME_DIR/noctavel/N. The "noctavel" directory
// must be a real directory (not a link) owned by the running user with no access for anyone
// else (mode 0700); the listener creates it so, and both ends refuse one that is not. While
// listening, the port holds an exclusive lock on N.lock beside the socket: a second listener
// finds the lock taken and stays silent, and a socket file left by a listener that died (its
// lock went with it) is replaced.
//
// Peers: both ends read the other's user id with SO_PEERCRED and hang up on anyone but the
// running user.
//
// Framing (unsigned 32-bit integers in native byte order; both ends share one machine):
//   request: message id (4 bytes) | body length N (4 bytes) | N bytes of body
//   reply:   body length N (4 bytes) | N bytes of body
// A connection carries any number of request/reply pairs, one at a time. A request the
// handler leaves unanswered, or one that breaks a limit, closes the connection.
//
// Limits: bodies of at most maxMessageBytes each way; a request must arrive in full within
// requestSeconds of its first byte and a reply must drain within the same time, else the
// connection is closed; at most maxConnections connections at once. A client may keep its
// connection open between requests. When every place is taken, a newcomer takes the place of
// the request that has been arriving in pieces the longest (clients write each request whole,
// so slow partial senders never lock a client out), else of the connection that has gone
// longest without a request; only when every connection is sending a reply is the newcomer
// closed on arrival.
class UnixMessagePorts : public MessagePorts {
public:
    static constexpr std::size_t maxMessageBytes = 65536;
    static constexpr double requestSeconds = 1.0;
    static constexpr std::size_t maxConnections = 32;

    std::unique_ptr<LocalPort> createLocal(const std::string& name, PortHandler handler) override;
    std::unique_ptr<RemotePort> createRemote(const std::string& name) override;

    // The socket path for a port name; nothing when $XDG_RUNTIME_DIR is unset or relative, or
    // the path would not fit a socket address. With create set, the directory is made (0700)
    // when missing. Either way it must pass the ownership and mode checks above.
    static std::optional<std::filesystem::path> socketPath(const std::string& name, bool create);
};

// The client end on its own, for programs that only send (the browser host).
std::unique_ptr<RemotePort> connectUnixPort(const std::string& name);

} // namespace platform::linux_impl

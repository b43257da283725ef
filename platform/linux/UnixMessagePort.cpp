#include "platform/linux/UnixMessagePort.h"

#include "platform/Fd.h"
#include "platform/posix/UnixSocketClient.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <list>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform::linux_impl {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t headerBytes = sizeof(std::uint32_t);
constexpr std::size_t requestHeaderBytes = 2 * headerBytes;
constexpr int listenBacklog = 16;
constexpr std::size_t readChunk = 16384;

using platform::Fd;

// A directory we can trust: a real directory, ours, closed to everyone else.
bool isPrivateDirectory(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

void appendWord(std::string& out, std::uint32_t word) {
    char bytes[headerBytes];
    std::memcpy(bytes, &word, headerBytes);
    out.append(bytes, headerBytes);
}

std::uint32_t wordAt(const std::string& in, std::size_t offset) {
    std::uint32_t word = 0;
    std::memcpy(&word, in.data() + offset, headerBytes);
    return word;
}

int millisecondsUntil(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Round up so a wait never ends just before its deadline and spins.
    return static_cast<int>(std::max<long>(0, left.count() + 1));
}

// Waits for one event on fd until the deadline; false on timeout, error or hang-up without it.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd entry{fd, events, 0};
        int ready = ::poll(&entry, 1, millisecondsUntil(deadline));
        if (ready > 0)
            return (entry.revents & events) != 0 || (entry.revents & POLLHUP) != 0;
        if (ready == 0 || errno != EINTR)
            return false;
        if (Clock::now() >= deadline)
            return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Client

class UnixRemotePort : public RemotePort {
public:
    explicit UnixRemotePort(Fd fd) : fd_(std::move(fd)) {}

    bool isValid() override {
        if (!fd_)
            return false;
        // Between requests the listener never writes: readable means it hung up (or spoke out of
        // turn), and either way the connection is done.
        pollfd entry{fd_.get(), POLLIN, 0};
        if (::poll(&entry, 1, 0) != 0)
            fd_.reset();
        return static_cast<bool>(fd_);
    }

    std::optional<std::string> sendRequest(std::int32_t messageId, std::string_view body,
                                           Seconds sendTimeout, Seconds receiveTimeout) override {
        auto reply = exchange(messageId, body, sendTimeout, receiveTimeout);
        if (!reply)
            fd_.reset(); // a late reply must never be taken for the next request's
        return reply;
    }

private:
    std::optional<std::string> exchange(std::int32_t messageId, std::string_view body,
                                        Seconds sendTimeout, Seconds receiveTimeout) {
        if (!fd_ || body.size() > UnixMessagePorts::maxMessageBytes)
            return std::nullopt;
        std::string frame;
        frame.reserve(requestHeaderBytes + body.size());
        appendWord(frame, static_cast<std::uint32_t>(messageId));
        appendWord(frame, static_cast<std::uint32_t>(body.size()));
        frame.append(body);
        if (!sendAll(frame, deadlineAfter(sendTimeout)))
            return std::nullopt;
        auto deadline = deadlineAfter(receiveTimeout);
        std::string header;
        if (!receive(header, headerBytes, deadline))
            return std::nullopt;
        std::uint32_t length = wordAt(header, 0);
        if (length > UnixMessagePorts::maxMessageBytes)
            return std::nullopt;
        std::string reply;
        if (!receive(reply, length, deadline))
            return std::nullopt;
        return reply;
    }

    static Clock::time_point deadlineAfter(Seconds timeout) {
        return Clock::now() + std::chrono::duration_cast<Clock::duration>(timeout);
    }

    bool sendAll(const std::string& frame, Clock::time_point deadline) {
        std::size_t sent = 0;
        while (sent < frame.size()) {
            ssize_t count = ::send(fd_.get(), frame.data() + sent, frame.size() - sent,
                                   MSG_NOSIGNAL | MSG_DONTWAIT);
            if (count > 0) {
                sent += static_cast<std::size_t>(count);
                continue;
            }
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
                waitFor(fd_.get(), POLLOUT, deadline))
                continue;
            return false;
        }
        return true;
    }

    bool receive(std::string& into, std::size_t wanted, Clock::time_point deadline) {
        into.resize(wanted);
        std::size_t held = 0;
        while (held < wanted) {
            ssize_t count = ::recv(fd_.get(), into.data() + held, wanted - held, MSG_DONTWAIT);
            if (count > 0) {
                held += static_cast<std::size_t>(count);
                continue;
            }
            if (count == 0)
                return false; // the listener hung up
            if (errno == EINTR)
                continue;
            if ((errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(fd_.get(), POLLIN, deadline))
                continue;
            return false;
        }
        return true;
    }

    Fd fd_;
};

// ---------------------------------------------------------------------------------------------
// Listener

class UnixLocalPort : public LocalPort {
public:
    UnixLocalPort(std::filesystem::path socketPath, Fd lock, Fd listener, Fd wakeRead, Fd wakeWrite,
                  PortHandler handler)
        : socketPath_(std::move(socketPath)), lock_(std::move(lock)),
          listener_(std::move(listener)), wakeRead_(std::move(wakeRead)),
          wakeWrite_(std::move(wakeWrite)), handler_(std::move(handler)) {
        thread_ = std::thread([this] { run(); });
    }

    ~UnixLocalPort() override {
        stopping_ = true;
        char byte = 0;
        while (::write(wakeWrite_.get(), &byte, 1) < 0 && errno == EINTR) {
        }
        thread_.join();
        // Remove the name while the lock is still held, so no newcomer's socket is unlinked.
        ::unlink(socketPath_.c_str());
        listener_.reset();
        lock_.reset();
    }

private:
    struct Connection {
        Fd fd;
        std::string in;
        std::string out;
        std::size_t outSent = 0;
        // Set while a request is partly received or a reply partly sent.
        std::optional<Clock::time_point> deadline;
        // When the connection last accepted or answered a request, as a running count.
        std::uint64_t lastActive = 0;

        bool idle() const { return !deadline && in.empty() && out.empty(); }
    };

    void run() {
        while (!stopping_) {
            std::vector<pollfd> entries;
            entries.push_back({wakeRead_.get(), POLLIN, 0});
            if (acceptPausedUntil_ && Clock::now() >= *acceptPausedUntil_)
                acceptPausedUntil_.reset();
            // A negative descriptor leaves the listener out while accepting is paused.
            entries.push_back({acceptPausedUntil_ ? -1 : listener_.get(), POLLIN, 0});
            for (auto& connection : connections_) {
                short events = connection.out.empty() ? POLLIN : POLLOUT;
                entries.push_back({connection.fd.get(), events, 0});
            }
            int ready = ::poll(entries.data(), entries.size(), pollTimeout());
            if (ready < 0 && errno != EINTR)
                return;
            if (entries[0].revents != 0)
                return; // stopping
            serve(entries);
            closeExpired();
            // After serving: making room may close a connection the entries still refer to.
            if (entries[1].revents & POLLIN)
                acceptOne();
        }
    }

    int pollTimeout() const {
        std::optional<Clock::time_point> nearest = acceptPausedUntil_;
        for (const auto& connection : connections_) {
            if (connection.deadline && (!nearest || *connection.deadline < *nearest))
                nearest = connection.deadline;
        }
        return nearest ? millisecondsUntil(*nearest) : -1;
    }

    void acceptOne() {
        Fd fd(::accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!fd) {
            // Out of descriptors or memory: the caller stays in the backlog and the listener
            // stays readable, so wait a little instead of spinning on it.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                acceptPausedUntil_ = Clock::now() + std::chrono::milliseconds(100);
            return;
        }
        if (!posix::peerIsSameUser(fd.get()))
            return;
        if (connections_.size() >= UnixMessagePorts::maxConnections && !makeRoom())
            return;
        connections_.push_back(Connection{std::move(fd), {}, {}, 0, std::nullopt, ++activity_});
    }

    // Every place is taken: one connection gives way to the newcomer. A client writes each
    // request whole, so a request still arriving in pieces is the mark of a slow or hostile
    // sender: the one that began longest ago goes first, and a newcomer always gets in however
    // many of them keep coming. Otherwise a host keeps its connection open between requests,
    // so idle connections alone could fill every place: the one idle longest goes; a busy
    // host, which sends several times a second, is never it unless the places are taken by
    // newer ones. False only when every connection is sending a reply (those end within their
    // deadline).
    bool makeRoom() {
        auto chosen = slowestPartialRequest();
        if (chosen == connections_.end())
            chosen = longestIdle();
        if (chosen == connections_.end())
            return false;
        connections_.erase(chosen);
        return true;
    }

    std::list<Connection>::iterator slowestPartialRequest() {
        auto slowest = connections_.end();
        for (auto connection = connections_.begin(); connection != connections_.end(); ++connection)
            if (!connection->in.empty() &&
                (slowest == connections_.end() || *connection->deadline < *slowest->deadline))
                slowest = connection;
        return slowest;
    }

    std::list<Connection>::iterator longestIdle() {
        auto longest = connections_.end();
        for (auto connection = connections_.begin(); connection != connections_.end(); ++connection)
            if (connection->idle() &&
                (longest == connections_.end() || connection->lastActive < longest->lastActive))
                longest = connection;
        return longest;
    }

    // The poll entries after the first two follow connections_ in order; connections accepted
    // in this round are not among them and wait for the next one.
    void serve(const std::vector<pollfd>& entries) {
        auto connection = connections_.begin();
        for (std::size_t index = 2; index < entries.size(); ++index) {
            short events = entries[index].revents;
            bool keep = true;
            if (events & (POLLERR | POLLNVAL))
                keep = false;
            else if (events & POLLOUT)
                keep = flush(*connection);
            else if (events & (POLLIN | POLLHUP))
                keep = receive(*connection);
            connection = keep ? std::next(connection) : connections_.erase(connection);
        }
    }

    bool receive(Connection& connection) {
        char buffer[readChunk];
        ssize_t count = ::recv(connection.fd.get(), buffer, sizeof(buffer), 0);
        if (count < 0)
            return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK;
        if (count == 0)
            return false;
        if (connection.in.empty())
            connection.deadline = deadlineFromNow();
        connection.lastActive = ++activity_;
        connection.in.append(buffer, static_cast<std::size_t>(count));
        return answerIfComplete(connection);
    }

    bool answerIfComplete(Connection& connection) {
        std::string& in = connection.in;
        if (in.size() < requestHeaderBytes)
            return true;
        std::uint32_t length = wordAt(in, headerBytes);
        if (length > UnixMessagePorts::maxMessageBytes)
            return false;
        std::size_t frameBytes = requestHeaderBytes + length;
        if (in.size() < frameBytes)
            return true;
        if (in.size() > frameBytes)
            return false; // one request at a time: nothing may follow before the reply
        auto messageId = static_cast<std::int32_t>(wordAt(in, 0));
        std::string_view body(in.data() + requestHeaderBytes, length);
        std::optional<std::string> reply;
        try {
            reply = handler_(messageId, body);
        } catch (...) {
            reply.reset(); // a failing handler leaves the request unanswered
        }
        in.clear();
        connection.deadline.reset();
        if (!reply || reply->size() > UnixMessagePorts::maxMessageBytes)
            return false;
        appendWord(connection.out, static_cast<std::uint32_t>(reply->size()));
        connection.out.append(*reply);
        connection.outSent = 0;
        connection.deadline = deadlineFromNow();
        return flush(connection);
    }

    bool flush(Connection& connection) {
        while (connection.outSent < connection.out.size()) {
            ssize_t count = ::send(connection.fd.get(), connection.out.data() + connection.outSent,
                                   connection.out.size() - connection.outSent, MSG_NOSIGNAL);
            if (count > 0) {
                connection.outSent += static_cast<std::size_t>(count);
                continue;
            }
            if (count < 0 && errno == EINTR)
                continue;
            return count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }
        connection.out.clear();
        connection.outSent = 0;
        connection.deadline.reset();
        return true;
    }

    void closeExpired() {
        auto now = Clock::now();
        connections_.remove_if([now](const Connection& connection) {
            return connection.deadline && *connection.deadline <= now;
        });
    }

    static Clock::time_point deadlineFromNow() {
        return Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                  Seconds(UnixMessagePorts::requestSeconds));
    }

    std::filesystem::path socketPath_;
    Fd lock_;
    Fd listener_;
    Fd wakeRead_;
    Fd wakeWrite_;
    PortHandler handler_;
    std::list<Connection> connections_;
    std::optional<Clock::time_point> acceptPausedUntil_;
    std::uint64_t activity_ = 0;
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
};

} // namespace

std::optional<std::filesystem::path> UnixMessagePorts::socketPath(const std::string& name,
                                                                  bool create) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/')
        return std::nullopt;
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return std::nullopt;
    std::filesystem::path directory = std::filesystem::path(runtime) / "noctavel";
    if (create && ::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    if (!isPrivateDirectory(directory))
        return std::nullopt;
    auto path = directory / name;
    if (!posix::unixSocketAddress(path))
        return std::nullopt;
    return path;
}

std::unique_ptr<LocalPort> UnixMessagePorts::createLocal(const std::string& name,
                                                         PortHandler handler) {
    auto path = socketPath(name, true);
    if (!path || !handler)
        return nullptr;
    auto lockPath = path->native() + ".lock";
    Fd lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0)
        return nullptr; // a live listener holds the name
    // We hold the name: whatever socket file is there was left by a listener that is gone.
    if (::unlink(path->c_str()) != 0 && errno != ENOENT)
        return nullptr;
    Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    auto address = posix::unixSocketAddress(*path);
    if (!listener || !address)
        return nullptr;
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) !=
            0 ||
        ::listen(listener.get(), listenBacklog) != 0) {
        return nullptr;
    }
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        ::unlink(path->c_str());
        return nullptr;
    }
    return std::make_unique<UnixLocalPort>(*path, std::move(lock), std::move(listener), Fd(wake[0]),
                                           Fd(wake[1]), std::move(handler));
}

std::unique_ptr<RemotePort> UnixMessagePorts::createRemote(const std::string& name) {
    return connectUnixPort(name);
}

std::unique_ptr<RemotePort> connectUnixPort(const std::string& name) {
    auto path = UnixMessagePorts::socketPath(name, false);
    if (!path)
        return nullptr;
    Fd fd = posix::connectToOwnUnixSocket(*path, {.nonBlocking = true});
    if (!fd)
        return nullptr;
    return std::make_unique<UnixRemotePort>(std::move(fd));
}

} // namespace platform::linux_impl

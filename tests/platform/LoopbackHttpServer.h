/*
 * Gives tests a real HTTP server whose answers they script. An acceptor thread hands each
 * connection to a thread of its own, which reads the request, records it, asks the handler for a
 * Reply, writes that out and closes the socket. The handler therefore runs on connection threads,
 * possibly several at once, and has to guard whatever it shares with the test. Requests, open
 * sockets and threads sit behind one mutex; the destructor relies on that to wake blocked threads
 * and then join them.
 */
#pragma once

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cctype>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace test_http {

// What the server received: the request line's parts and the headers (names in lower case).
struct Request {
    std::string method;
    std::string target; // path and query, as sent
    std::map<std::string, std::string> headers;
};

// What the server answers. The body goes out in pieces of pieceBytes with a pause before each
// when pause is set (a slow server); a lengthless body runs until the connection closes;
// endlessHeaders sends header lines until the client gives up.
struct Reply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::chrono::milliseconds pause{0};
    // Zero sends the whole body as one piece.
    std::size_t pieceBytes = 0;
    bool lengthless = false;
    bool endlessHeaders = false;
};

using Handler = std::function<Reply(const Request&)>;

// An HTTP/1.1 server on 127.0.0.1 and a port of its own, one thread per connection, one
// request per connection. Stopped and joined when destroyed.
class LoopbackHttpServer {
public:
    // The address leaves the port at zero, so the kernel picks a free one and getsockname reads it
    // back. If a step fails, port_ stays 0 and no thread is started; a test can tell by
    // listening().
    explicit LoopbackHttpServer(Handler handler) : handler_(std::move(handler)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 16) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { acceptConnections(); });
    }

    ~LoopbackHttpServer() {
        // Set before the shutdown, so that an acceptor woken by it, or by a late client, sees that
        // it has to end. The acceptor is joined before the connections are collected, because
        // until then it could still add one.
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        if (acceptor_.joinable())
            acceptor_.join();
        std::vector<std::thread> connections;
        {
            // Shutting the sockets down wakes threads that are blocked in recv or send. The
            // threads are moved out here and joined without the lock, since serve() takes the same
            // mutex on its way out and would otherwise wait for the destructor forever.
            std::lock_guard lock(mutex_);
            for (int fd : open_)
                ::shutdown(fd, SHUT_RDWR);
            connections.swap(connections_);
        }
        for (auto& connection : connections)
            connection.join();
        ::close(listener_);
    }

    // The threads hold a pointer to this object, so it must stay where it is.
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    bool listening() const { return port_ != 0; }
    // "http://127.0.0.1:<port>"
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string url(const std::string& target) const { return origin() + target; }

    // Hands out a copy, so a test can look at it while connections still add to the list.
    std::vector<Request> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void acceptConnections() {
        for (;;) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0 || stopping_) {
                if (fd >= 0)
                    ::close(fd);
                return;
            }
            // The socket is entered in open_ before its thread exists, so serve() finds it there
            // to remove. Finished threads stay in connections_ until the destructor joins them.
            std::lock_guard lock(mutex_);
            open_.push_back(fd);
            connections_.emplace_back([this, fd] { serve(fd); });
        }
    }

    void serve(int fd) {
        Request request;
        if (readRequest(fd, request)) {
            {
                // Recorded before the handler runs: a client that has its answer can count on
                // finding its request in requests().
                std::lock_guard lock(mutex_);
                requests_.push_back(request);
            }
            answer(fd, handler_(request));
        }
        // Removal and close happen under one lock. Were the socket closed first, its number could
        // be given to something else, which the destructor would then shut down.
        std::lock_guard lock(mutex_);
        open_.erase(std::remove(open_.begin(), open_.end(), fd), open_.end());
        ::close(fd);
    }

    // Reads up to the blank line that ends the headers; a request body is not interpreted. False
    // means that the client closed, the read failed, or over 65536 bytes had come without that
    // blank line.
    static bool readRequest(int fd, Request& request) {
        std::string received;
        char buffer[4096];
        while (received.find("\r\n\r\n") == std::string::npos) {
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0 || received.size() > 65536)
                return false;
            received.append(buffer, static_cast<std::size_t>(got));
        }
        const std::size_t lineEnd = received.find("\r\n");
        const std::string line = received.substr(0, lineEnd);
        const std::size_t first = line.find(' ');
        const std::size_t second = line.find(' ', first + 1);
        request.method = line.substr(0, first);
        request.target = line.substr(first + 1, second - first - 1);
        // For "GET /a HTTP/1.1", CRLF, "Host: x", CRLF, CRLF the first line ends at 15 and the
        // scan starts at 17. The header ends at 24, the scan moves to 26, finds a line end right
        // there and stops.
        for (std::size_t at = lineEnd + 2; at < received.size();) {
            const std::size_t end = received.find("\r\n", at);
            if (end == at || end == std::string::npos)
                break;
            const std::string header = received.substr(at, end - at);
            const std::size_t colon = header.find(':');
            std::string name = header.substr(0, colon);
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            // A line without a colon becomes a name with an empty value. If a name is repeated,
            // the last value stands.
            std::string value = colon == std::string::npos ? "" : header.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            request.headers[name] = value;
            at = end + 2;
        }
        return true;
    }

    // One call may take just part of the bytes, hence the loop. MSG_NOSIGNAL turns a client that
    // has gone into an error; the signal would otherwise end the test program.
    bool send(int fd, const std::string& bytes) const {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t wrote =
                ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (wrote <= 0 || stopping_)
                return false;
            sent += static_cast<std::size_t>(wrote);
        }
        return true;
    }

    void answer(int fd, const Reply& reply) {
        std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " Reply\r\n";
        bool hasLength = false;
        for (const auto& [name, value] : reply.headers) {
            head += name + ": " + value + "\r\n";
            // The exact spelling counts. A handler that sets this header itself decides the
            // announced length, even one that differs from the body.
            hasLength = hasLength || name == "Content-Length";
        }
        // Status 204 and 304 have no body to measure. A lengthless reply leaves the client to read
        // until the connection closes.
        if (!hasLength && !reply.lengthless && reply.status != 204 && reply.status != 304)
            head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
        head += "Connection: close\r\n";
        if (!send(fd, head))
            return;
        // The blank line has not been sent, so for the client the headers go on. The loop ends
        // when a send fails or the server is stopping.
        if (reply.endlessHeaders) {
            const std::string filler = "X-Filler: " + std::string(1000, 'a') + "\r\n";
            while (send(fd, filler)) {
            }
            return;
        }
        if (!send(fd, "\r\n"))
            return;
        // A body of 10 bytes with pieceBytes 4 goes out as 4, 4 and 2. With an empty body the step
        // is 0, but the loop is not entered. The pause is a plain sleep, so the destructor waits
        // for one that has begun.
        const std::size_t piece = reply.pieceBytes ? reply.pieceBytes : reply.body.size();
        for (std::size_t at = 0; at < reply.body.size(); at += piece) {
            if (reply.pause.count() > 0)
                std::this_thread::sleep_for(reply.pause);
            if (!send(fd, reply.body.substr(at, piece)))
                return;
        }
    }

    Handler handler_;
    int listener_ = -1;
    unsigned short port_ = 0;
    // Atomic because the connection threads read it without the mutex.
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    // Guards the three lists below; mutable so that the const requests() can lock it.
    mutable std::mutex mutex_;
    std::vector<std::thread> connections_;
    std::vector<int> open_;
    std::vector<Request> requests_;
};

} // namespace test_http

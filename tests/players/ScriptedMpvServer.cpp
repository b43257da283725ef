/*
 * Answers mpv IPC clients with a script, one connection at a time, on a background thread. The
 * constructor binds the socket and starts the thread; if that fails, listener_ stays -1 and no
 * thread runs. For each connection the thread reads one batch of requests, records it, passes it
 * to the behaviour and closes the connection. The recorded requests are shared with the test's
 * thread under mutex_.
 */
#include "tests/players/ScriptedMpvServer.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace players_test {

namespace {

// Reads request lines until the client pauses: it writes a whole batch at once.
std::vector<nlohmann::json> readRequests(int fd) {
    std::string buffer;
    char chunk[4096];
    for (;;) {
        pollfd readable{fd, POLLIN, 0};
        // After a complete line, 30 ms of silence ends the batch; with nothing or half a line
        // read, the client gets a full second.
        int wait = !buffer.empty() && buffer.back() == '\n' ? 30 : 1000;
        if (poll(&readable, 1, wait) <= 0)
            break;
        ssize_t received = recv(fd, chunk, sizeof chunk, 0);
        if (received <= 0)
            break;
        buffer.append(chunk, static_cast<std::size_t>(received));
    }
    std::vector<nlohmann::json> requests;
    std::size_t start = 0;
    for (auto end = buffer.find('\n'); end != std::string::npos; end = buffer.find('\n', start)) {
        // Without exceptions, a malformed line becomes a discarded value that is still recorded,
        // which is why answering() checks for an object. An unfinished last line is dropped.
        requests.push_back(
            nlohmann::json::parse(buffer.substr(start, end - start), nullptr, false));
        start = end + 1;
    }
    return requests;
}

} // namespace

ScriptedMpvServer::ScriptedMpvServer(const std::string& path, Behaviour behaviour)
    : behaviour_(std::move(behaviour)) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Leaves room for the terminating zero, which copy() does not write and the zeroed address
    // supplies.
    if (path.size() >= sizeof address.sun_path) {
        close(fd);
        return;
    }
    path.copy(address.sun_path, path.size());
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 8) != 0) {
        close(fd);
        return;
    }
    // Set before the thread starts, because serve() reads it without a lock.
    listener_ = fd;
    thread_ = std::thread([this] { serve(); });
}

ScriptedMpvServer::~ScriptedMpvServer() {
    stopping_ = true;
    // The thread polls the listener, so it must have ended before the socket is closed.
    if (thread_.joinable())
        thread_.join();
    if (listener_ >= 0)
        close(listener_);
}

std::vector<nlohmann::json> ScriptedMpvServer::requests() {
    std::lock_guard lock(mutex_);
    return requests_;
}

void ScriptedMpvServer::serve() {
    while (!stopping_) {
        pollfd incoming{listener_, POLLIN, 0};
        // The short timeout lets the loop notice stopping_ when no client comes.
        if (poll(&incoming, 1, 20) <= 0)
            continue;
        int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        auto requests = readRequests(connection);
        {
            // Recorded before the behaviour replies, so a client that has its answer finds its
            // request in requests(). The lock is released first, so a slow script does not hold up
            // that call.
            std::lock_guard lock(mutex_);
            requests_.insert(requests_.end(), requests.begin(), requests.end());
        }
        behaviour_(connection, requests);
        close(connection);
    }
}

void ScriptedMpvServer::write(int fd, const std::string& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        // MSG_NOSIGNAL keeps a closed peer from ending the test process with SIGPIPE.
        ssize_t sent = send(fd, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
        if (sent <= 0)
            return;
        written += static_cast<std::size_t>(sent);
    }
}

std::string ScriptedMpvServer::successReply(std::size_t id, const nlohmann::json& data) {
    return nlohmann::json{{"data", data}, {"request_id", id}, {"error", "success"}}.dump() + "\n";
}

ScriptedMpvServer::Behaviour
ScriptedMpvServer::answering(std::map<std::string, nlohmann::json> properties) {
    // The map moves into the closure, which outlives this call.
    return [properties = std::move(properties)](int fd,
                                                const std::vector<nlohmann::json>& requests) {
        std::string reply;
        for (const auto& request : requests) {
            if (!request.is_object())
                continue;
            auto id = request.value("request_id", std::size_t{0});
            const auto& command = request["command"];
            if (command.is_array() && command.size() == 2 && command[0] == "get_property") {
                auto found = properties.find(command[1].get<std::string>());
                if (found != properties.end())
                    reply += successReply(id, found->second);
                else
                    reply += nlohmann::json{{"request_id", id}, {"error", "property unavailable"}}
                                 .dump() +
                             "\n";
            } else {
                reply += nlohmann::json{{"request_id", id}, {"error", "success"}}.dump() + "\n";
            }
        }
        write(fd, reply);
    };
}

} // namespace players_test

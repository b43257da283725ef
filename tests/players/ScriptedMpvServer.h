#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace players_test {

// A stand-in for mpv's IPC server: listens on a Unix socket and answers every connection's
// requests with a scripted behaviour, on a thread of its own.
class ScriptedMpvServer {
public:
    // Gets the connection and the requests read from it (each a parsed request line).
    using Behaviour = std::function<void(int fd, const std::vector<nlohmann::json>& requests)>;

    ScriptedMpvServer(const std::string& path, Behaviour behaviour);
    ~ScriptedMpvServer();
    ScriptedMpvServer(const ScriptedMpvServer&) = delete;
    ScriptedMpvServer& operator=(const ScriptedMpvServer&) = delete;

    bool listening() const { return listener_ >= 0; }
    // Every request received so far, over all connections.
    std::vector<nlohmann::json> requests();

    // Answers property queries from the map ("error": "success"); unknown properties get an
    // error reply without data. Other commands are answered with success.
    static Behaviour answering(std::map<std::string, nlohmann::json> properties);
    // Writes everything, ignoring a peer that went away.
    static void write(int fd, const std::string& bytes);
    static std::string successReply(std::size_t id, const nlohmann::json& data);

private:
    void serve();

    int listener_ = -1;
    Behaviour behaviour_;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::vector<nlohmann::json> requests_;
    std::thread thread_;
};

} // namespace players_test

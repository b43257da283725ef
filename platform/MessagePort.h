#pragma once

#include "platform/Clock.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Answers one request (its message id and body) with the reply body, or with nothing to leave
// the request unanswered.
using PortHandler =
    std::function<std::optional<std::string>(std::int32_t messageId, std::string_view body)>;

// A named port this process listens on. Handlers run one at a time on a thread the port owns.
// Destroying the port stops listening, frees the name and waits for a running handler.
class LocalPort {
public:
    virtual ~LocalPort() = default;
};

// A connection to another process's named port.
class RemotePort {
public:
    virtual ~RemotePort() = default;
    // False once the listener has gone or a send failed; make a new port then.
    virtual bool isValid() = 0;
    // Sends one request and waits for its reply: at most sendTimeout to hand the request over,
    // then at most receiveTimeout for the reply. Nothing on any failure or timeout, after
    // which the port is no longer valid.
    virtual std::optional<std::string> sendRequest(std::int32_t messageId, std::string_view body,
                                                   Seconds sendTimeout, Seconds receiveTimeout) = 0;
};

// Named message ports between processes of the same user.
class MessagePorts {
public:
    virtual ~MessagePorts() = default;
    // Nothing when the name is taken by a live listener or the port cannot be made.
    virtual std::unique_ptr<LocalPort> createLocal(const std::string& name,
                                                   PortHandler handler) = 0;
    // Nothing when no process listens on the name.
    virtual std::unique_ptr<RemotePort> createRemote(const std::string& name) = 0;
};

} // namespace platform

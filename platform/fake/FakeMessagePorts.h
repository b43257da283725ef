#pragma once

#include "platform/MessagePort.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace platform::fake {

// Message ports inside one process: a request runs the listener's handler at once, on the
// sender's thread. A name has at most one listener, as with real ports.
class FakeMessagePorts : public MessagePorts {
public:
    FakeMessagePorts();

    std::unique_ptr<LocalPort> createLocal(const std::string& name, PortHandler handler) override;
    std::unique_ptr<RemotePort> createRemote(const std::string& name) override;

    bool isListening(const std::string& name) const;
    // Requests delivered to any listener so far.
    int requests() const;

    struct Registry;

private:
    std::shared_ptr<Registry> registry_;
};

} // namespace platform::fake

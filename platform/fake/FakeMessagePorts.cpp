/*
 * Connects ports through a shared registry that maps each name to its listener. createLocal() adds
 * the entry, createRemote() picks up the listener, and sendRequest() then calls the handler
 * directly. The registry mutex guards the map and the request count, while each listener's own
 * mutex guards its handler and open flag. Where both are held, the listener's mutex is taken
 * first.
 */
#include "platform/fake/FakeMessagePorts.h"

namespace platform::fake {

// One listener. Handlers run one at a time under `call`, and closing takes `call` too, so no
// handler runs once its port is gone (as a real port joins its thread).
struct Listener {
    explicit Listener(PortHandler handler) : handler(std::move(handler)) {}
    PortHandler handler;
    // Not recursive: a handler must not send to its own port, ask a remote whether that port is
    // valid, or destroy the port, as each would lock this again on the same thread.
    std::mutex call;
    bool open = true;
};

struct FakeMessagePorts::Registry {
    mutable std::mutex mutex;
    std::map<std::string, std::shared_ptr<Listener>> listeners;
    int requests = 0;
};

namespace {

using Registry = FakeMessagePorts::Registry;

class FakeLocalPort : public LocalPort {
public:
    FakeLocalPort(std::shared_ptr<Registry> registry, std::string name,
                  std::shared_ptr<Listener> listener)
        : registry_(std::move(registry)), name_(std::move(name)), listener_(std::move(listener)) {}
    ~FakeLocalPort() override {
        {
            // The name goes first, so no new remote can find the listener and the name can be
            // reused. This lock is released before `call` is taken; holding both here would
            // reverse the order in sendRequest() and could deadlock.
            std::lock_guard guard(registry_->mutex);
            registry_->listeners.erase(name_);
        }
        // Waits for a running handler to finish. Remotes may still share the listener, so the flag
        // tells them it has closed.
        std::lock_guard call(listener_->call);
        listener_->open = false;
    }

private:
    // Shared ownership lets a port outlive the FakeMessagePorts that made it.
    std::shared_ptr<Registry> registry_;
    std::string name_;
    std::shared_ptr<Listener> listener_;
};

class FakeRemotePort : public RemotePort {
public:
    FakeRemotePort(std::shared_ptr<Registry> registry, std::shared_ptr<Listener> listener)
        : registry_(std::move(registry)), listener_(std::move(listener)) {}

    bool isValid() override {
        if (!listener_)
            return false;
        std::lock_guard call(listener_->call);
        return listener_->open;
    }

    std::optional<std::string> sendRequest(std::int32_t messageId, std::string_view body, Seconds,
                                           Seconds) override {
        if (!listener_)
            return std::nullopt;
        std::optional<std::string> reply;
        {
            // The lock's scope ends before listener_ is reset below, since dropping the last
            // reference destroys this mutex.
            std::lock_guard call(listener_->call);
            if (listener_->open) {
                {
                    // Held only for the count, so the handler itself may create ports or query the
                    // registry. A request counts as delivered even if the handler gives no reply.
                    std::lock_guard guard(registry_->mutex);
                    ++registry_->requests;
                }
                reply = listener_->handler(messageId, body);
            }
        }
        if (!reply)
            listener_.reset(); // as with a real port, a failed send ends the connection
        return reply;
    }

private:
    std::shared_ptr<Registry> registry_;
    std::shared_ptr<Listener> listener_;
};

} // namespace

FakeMessagePorts::FakeMessagePorts() : registry_(std::make_shared<Registry>()) {}

std::unique_ptr<LocalPort> FakeMessagePorts::createLocal(const std::string& name,
                                                         PortHandler handler) {
    std::lock_guard guard(registry_->mutex);
    // Check and insertion share one lock, so two callers cannot both claim a name.
    if (!handler || registry_->listeners.contains(name))
        return nullptr;
    auto listener = std::make_shared<Listener>(std::move(handler));
    registry_->listeners[name] = listener;
    return std::make_unique<FakeLocalPort>(registry_, name, std::move(listener));
}

std::unique_ptr<RemotePort> FakeMessagePorts::createRemote(const std::string& name) {
    std::lock_guard guard(registry_->mutex);
    auto found = registry_->listeners.find(name);
    if (found == registry_->listeners.end())
        return nullptr;
    return std::make_unique<FakeRemotePort>(registry_, found->second);
}

bool FakeMessagePorts::isListening(const std::string& name) const {
    std::lock_guard guard(registry_->mutex);
    return registry_->listeners.contains(name);
}

int FakeMessagePorts::requests() const {
    std::lock_guard guard(registry_->mutex);
    return registry_->requests;
}

} // namespace platform::fake

#pragma once

#include "platform/Subscription.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>

namespace platform {

// The callbacks registered with one platform source, taking the source's arguments. Main
// thread only. Each subscription removes its own entry when it goes (also after the list itself
// is gone); call() runs whatever is registered at that moment, in registration order. The owner
// hears when the list becomes empty or stops being empty, so a source can stop listening while
// nobody needs it.
template <typename... Args> class Observers {
public:
    using Callback = std::function<void(Args...)>;

    explicit Observers(std::function<void()> emptinessChanged = {})
        : state_(std::make_shared<State>()) {
        state_->emptinessChanged = std::move(emptinessChanged);
    }
    // Subscriptions that outlive the list no longer reach its owner.
    ~Observers() { state_->emptinessChanged = nullptr; }
    Observers(const Observers&) = delete;
    Observers& operator=(const Observers&) = delete;

    Subscription add(Callback callback) {
        const int id = state_->nextId++;
        state_->entries.emplace(id, std::make_shared<Callback>(std::move(callback)));
        if (state_->entries.size() == 1 && state_->emptinessChanged)
            state_->emptinessChanged();
        return std::make_unique<Token>(state_, id);
    }

    void call(Args... args) const {
        // A copy: a callback may end its own or another subscription, or the source itself.
        const auto state = state_;
        const auto current = state->entries;
        for (const auto& [id, callback] : current)
            if (state->entries.contains(id))
                (*callback)(args...);
    }

    bool empty() const { return state_->entries.empty(); }
    size_t size() const { return state_->entries.size(); }

private:
    struct State {
        std::map<int, std::shared_ptr<Callback>> entries;
        std::function<void()> emptinessChanged;
        int nextId = 1;
    };

    class Token : public SubscriptionToken {
    public:
        Token(std::weak_ptr<State> state, int id) : state_(std::move(state)), id_(id) {}
        ~Token() override {
            const auto state = state_.lock();
            if (state && state->entries.erase(id_) && state->entries.empty() &&
                state->emptinessChanged)
                state->emptinessChanged();
        }

    private:
        std::weak_ptr<State> state_;
        int id_;
    };

    std::shared_ptr<State> state_;
};

} // namespace platform

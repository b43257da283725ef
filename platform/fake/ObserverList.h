#pragma once

#include "platform/Subscription.h"

#include <functional>
#include <map>
#include <memory>

namespace platform::fake {

// Callbacks registered with a fake source; each subscription removes its own entry when it
// goes, and post() calls whatever is registered at that moment, in registration order.
template <typename... Args> class ObserverList {
public:
    using Callback = std::function<void(Args...)>;

    Subscription add(Callback callback) {
        const int id = nextId_++;
        entries_->emplace(id, std::move(callback));
        return std::make_unique<Token>(entries_, id);
    }

    void post(Args... args) const {
        // Copy first: a callback may unsubscribe itself or others.
        const auto current = *entries_;
        for (const auto& [id, callback] : current)
            if (entries_->contains(id))
                callback(args...);
    }

    size_t size() const { return entries_->size(); }

private:
    using Entries = std::map<int, Callback>;

    class Token : public SubscriptionToken {
    public:
        Token(std::weak_ptr<Entries> entries, int id) : entries_(std::move(entries)), id_(id) {}
        ~Token() override {
            if (const auto entries = entries_.lock())
                entries->erase(id_);
        }

    private:
        std::weak_ptr<Entries> entries_;
        int id_;
    };

    std::shared_ptr<Entries> entries_ = std::make_shared<Entries>();
    int nextId_ = 1;
};

} // namespace platform::fake

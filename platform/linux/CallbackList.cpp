#include "platform/linux/CallbackList.h"

#include <vector>

namespace platform::linux_impl {

class CallbackList::Token : public SubscriptionToken {
public:
    Token(std::weak_ptr<Entries> entries, int id) : entries_(std::move(entries)), id_(id) {}
    ~Token() override {
        if (auto entries = entries_.lock())
            entries->erase(id_);
    }

private:
    std::weak_ptr<Entries> entries_;
    int id_;
};

CallbackList::CallbackList() : entries_(std::make_shared<Entries>()) {}

Subscription CallbackList::add(std::function<void()> callback) {
    const int id = nextId_++;
    entries_->emplace(id, std::make_shared<std::function<void()>>(std::move(callback)));
    return std::make_unique<Token>(entries_, id);
}

void CallbackList::notify() {
    // The list may change while callbacks run: walk a copy of the ids and look each one up.
    std::vector<int> ids;
    ids.reserve(entries_->size());
    for (const auto& entry : *entries_)
        ids.push_back(entry.first);
    auto entries = entries_; // the list itself may go while a callback runs
    for (int id : ids) {
        auto found = entries->find(id);
        if (found == entries->end())
            continue;
        auto callback = found->second; // kept while it runs, even if it ends its subscription
        (*callback)();
    }
}

} // namespace platform::linux_impl

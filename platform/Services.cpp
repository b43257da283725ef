#include "platform/Services.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

namespace {

// The sets installed so far. A process installs a handful (tests one per fixture), so keeping
// them all costs little and spares readers any lock.
class Registry {
public:
    Registry() : current_(keep(Services{})) {}

    const Services& current() const { return *current_.load(std::memory_order_acquire); }

    void install(const Services& installed) {
        std::lock_guard lock(mutex_);
        current_.store(keep(installed), std::memory_order_release);
    }

private:
    const Services* keep(const Services& set) {
        kept_.push_back(std::make_unique<const Services>(set));
        return kept_.back().get();
    }

    std::mutex mutex_; // orders installs
    std::vector<std::unique_ptr<const Services>> kept_;
    std::atomic<const Services*> current_;
};

Registry& registry() {
    static Registry installed;
    return installed;
}

} // namespace

const Services& services() {
    return registry().current();
}

void install(const Services& installed) {
    registry().install(installed);
}

} // namespace platform

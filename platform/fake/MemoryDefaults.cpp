/*
 * Stores JSON values in a map behind one mutex, which each method holds to its end, so a change
 * and its count appear together.
 */
#include "platform/fake/MemoryDefaults.h"

#include <utility>

namespace platform::fake {

std::optional<nlohmann::json> MemoryDefaults::value(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto found = values_.find(key);
    if (found == values_.end())
        return std::nullopt;
    return found->second;
}

void MemoryDefaults::setValue(const std::string& key, nlohmann::json value) {
    std::lock_guard lock(mutex_);
    values_[key] = std::move(value);
    ++writes_;
}

void MemoryDefaults::removeValue(const std::string& key) {
    std::lock_guard lock(mutex_);
    values_.erase(key);
    // Counts the call even when the key was absent.
    ++writes_;
}

int MemoryDefaults::writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

} // namespace platform::fake

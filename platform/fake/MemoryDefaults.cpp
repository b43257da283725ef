#include "platform/fake/MemoryDefaults.h"

#include <utility>

namespace platform::fake {

std::optional<nlohmann::json> MemoryDefaults::value(const std::string& key) {
    auto found = values_.find(key);
    if (found == values_.end())
        return std::nullopt;
    return found->second;
}

void MemoryDefaults::setValue(const std::string& key, nlohmann::json value) {
    values_[key] = std::move(value);
    ++writes_;
}

void MemoryDefaults::removeValue(const std::string& key) {
    values_.erase(key);
    ++writes_;
}

} // namespace platform::fake

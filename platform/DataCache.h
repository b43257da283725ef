#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace platform {

// Bytes kept under a text key across runs, within a total size; the entries used longest ago
// go first. Any thread may use it, and several processes may share it.
class DataCache {
public:
    virtual ~DataCache() = default;
    // The bytes stored under the key, or nothing.
    virtual std::optional<std::vector<std::uint8_t>> read(std::string_view key) = 0;
    // Replaces what the key held. An entry larger than the cache's limits is not kept.
    virtual void write(std::string_view key, std::span<const std::uint8_t> bytes) = 0;
    virtual void remove(std::string_view key) = 0;
};

} // namespace platform

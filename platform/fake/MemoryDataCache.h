/*
 * Keeps cached bytes in a map for as long as the object lives; read() hands out a copy and counts
 * misses as well as hits.
 */
#pragma once

#include "platform/DataCache.h"

#include <map>
#include <string>

namespace platform::fake {

// Entries in a map, without limits.
class MemoryDataCache : public DataCache {
public:
    std::optional<std::vector<std::uint8_t>> read(std::string_view key) override {
        ++reads;
        const auto found = entries.find(key);
        if (found == entries.end())
            return std::nullopt;
        return found->second;
    }
    void write(std::string_view key, std::span<const std::uint8_t> bytes) override {
        entries.insert_or_assign(std::string(key),
                                 std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    }
    void remove(std::string_view key) override {
        // Looked up first because erasing directly by string_view needs C++23; a key that is
        // absent changes nothing.
        if (const auto found = entries.find(key); found != entries.end())
            entries.erase(found);
    }

    // std::less<> lets find() take a string_view without building a std::string.
    std::map<std::string, std::vector<std::uint8_t>, std::less<>> entries;
    int reads = 0;
};

} // namespace platform::fake

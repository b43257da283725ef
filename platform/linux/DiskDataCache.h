#pragma once

#include "platform/DataCache.h"

#include <cstddef>
#include <filesystem>
#include <string>

namespace platform::linux_impl {

// A cache directory of one file per entry, named by the SHA-256 of its key, so no key can
// name a path outside it. Entries are written to a temporary file and renamed into place:
// readers, other processes included, see a whole entry or none, and a writer killed midway
// leaves only a temporary file, which a later clean-up removes. A read marks the entry as
// used (its modification time); after each write the oldest entries go until the directory
// holds at most maxTotalBytes. The directory is made on the first write.
class DiskDataCache : public DataCache {
public:
    static constexpr std::size_t defaultMaxTotalBytes = 64'000'000;
    static constexpr std::size_t maxEntryBytes = 8'000'000;

    explicit DiskDataCache(std::filesystem::path directory,
                           std::size_t maxTotalBytes = defaultMaxTotalBytes);

    // $XDG_CACHE_HOME/noctavel/<name> (~/.cache when the variable is unset or not absolute).
    static std::filesystem::path standardDirectory(const std::string& name);

    std::optional<std::vector<std::uint8_t>> read(std::string_view key) override;
    void write(std::string_view key, std::span<const std::uint8_t> bytes) override;
    void remove(std::string_view key) override;

    const std::filesystem::path& directory() const { return directory_; }
    // The file an entry lives in.
    std::filesystem::path entryPath(std::string_view key) const;

private:
    void evictOldest();

    std::filesystem::path directory_;
    std::size_t maxTotalBytes_;
};

} // namespace platform::linux_impl

/*
 * Keeps byte blobs as files named by a hash of their key and holds the directory to a size limit.
 * Modification times are the only record of use: a hit renews the time, and eviction sorts by it.
 * A successful write triggers the eviction scan, which measures the directory afresh, so no index
 * has to agree with what other processes do there. The same scan clears out temporary files left
 * behind.
 */
#include "platform/linux/DiskDataCache.h"

#include "platform/posix/AtomicFile.h"
#include "platform/posix/BoundedFile.h"
#include "platform/posix/UserFolders.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <glib.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace platform::linux_impl {

namespace {

// Entry names are hexadecimal digests, so none can start with this prefix and be taken for a
// temporary file.
constexpr std::string_view temporaryPrefix = ".tmp-";
// A temporary file this old belongs to a writer that died; younger ones may still be written.
constexpr auto abandonedAfter = std::chrono::minutes(10);

std::string sha256(std::string_view text) {
    std::unique_ptr<gchar, decltype(&g_free)> digest(
        g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(text.data()),
                                    text.size()),
        &g_free);
    return digest ? digest.get() : "";
}

struct Entry {
    fs::path path;
    std::uintmax_t size;
    fs::file_time_type used;
};

} // namespace

DiskDataCache::DiskDataCache(fs::path directory, std::size_t maxTotalBytes)
    : directory_(std::move(directory)), maxTotalBytes_(maxTotalBytes) {}

fs::path DiskDataCache::standardDirectory(const std::string& name) {
    const fs::path cacheHome = posix::UserFolders::base("XDG_CACHE_HOME", ".cache");
    return cacheHome / "noctavel" / name;
}

fs::path DiskDataCache::entryPath(std::string_view key) const {
    return directory_ / sha256(key);
}

std::optional<std::vector<std::uint8_t>> DiskDataCache::read(std::string_view key) {
    const fs::path path = entryPath(key);
    auto bytes = posix::readRegularFile(path, maxEntryBytes);
    // A null time pointer sets both access and modification time to now. The result is ignored,
    // since the bytes are already read and a missed update only makes the entry look older.
    if (bytes)
        ::utimensat(AT_FDCWD, path.c_str(), nullptr, 0); // now, so it counts as recently used
    return bytes;
}

void DiskDataCache::write(std::string_view key, std::span<const std::uint8_t> bytes) {
    // An entry above the total limit could not stay: eviction would delete the older entries first
    // and then this one too.
    if (bytes.size() > maxEntryBytes || bytes.size() > maxTotalBytes_)
        return;
    std::error_code error;
    fs::create_directories(directory_, error);
    // A cache entry lost to a power cut is fetched again, so it is not flushed.
    const auto failure = posix::AtomicFile::replace(
        entryPath(key), std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
        {.temporaryPrefix = (directory_ / temporaryPrefix).string(), .flush = false});
    if (!failure)
        evictOldest();
}

void DiskDataCache::remove(std::string_view key) {
    ::unlink(entryPath(key).c_str());
}

// Other processes may add and remove entries at the same time: whatever vanished while we
// looked is simply skipped.
void DiskDataCache::evictOldest() {
    std::vector<Entry> entries;
    std::uintmax_t total = 0;
    std::error_code error;
    const auto now = fs::file_time_type::clock::now();
    // The error_code forms keep a missing or unreadable directory from throwing. An error ends the
    // scan, and eviction goes on with the entries gathered so far.
    for (fs::directory_iterator at(directory_, error), end; !error && at != end;
         at.increment(error)) {
        std::error_code statError;
        if (!at->is_regular_file(statError))
            continue;
        const auto used = at->last_write_time(statError);
        const auto size = at->file_size(statError);
        if (statError)
            continue;
        // Temporary files stay out of the total and the eviction list, so one that another writer
        // is still filling is not deleted to make room.
        if (at->path().filename().string().starts_with(temporaryPrefix)) {
            if (now - used > abandonedAfter)
                fs::remove(at->path(), statError);
            continue;
        }
        entries.push_back(Entry{at->path(), size, used});
        total += size;
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.used < b.used; });
    // Oldest first, stopping once the rest fits: with a limit of 64 MB and entries of 30, 20 and
    // 16 MB from oldest to newest, the total of 66 drops to 36 after one removal.
    for (const auto& entry : entries) {
        if (total <= maxTotalBytes_)
            break;
        fs::remove(entry.path, error);
        total -= entry.size;
    }
}

} // namespace platform::linux_impl

/*
 * Checks a cache that keeps each entry as a file in one directory, named by a hash of its key.
 * Several instances are opened on the same directory to stand for separate runs or processes, so
 * what one writes, replaces or removes must show in the others. File times carry the order of use,
 * and age() sets them back so that eviction and the clearing of stale temporary files can be
 * tested without waiting.
 */
#include "platform/linux/DiskDataCache.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace {

namespace fs = std::filesystem;
using platform::linux_impl::DiskDataCache;

std::vector<std::uint8_t> bytes(std::size_t count, char fill) {
    return std::vector<std::uint8_t>(count, static_cast<std::uint8_t>(fill));
}

// Sets a file's modification time to so many seconds ago.
void age(const fs::path& path, int seconds) {
    timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= seconds;
    // The first element is the access time and the second the modification time; both are set to
    // the same moment.
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class DiskDataCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("noctavel-cache-test-" + std::to_string(::getpid()));
        // Clears what an earlier run with the same process id may have left. The directory is not
        // created again here, so the cache has to make it.
        fs::remove_all(root);
    }
    void TearDown() override { fs::remove_all(root); }

    // Counts everything in the directory, temporary files included, which is how leftovers are
    // noticed.
    std::size_t files() const {
        std::size_t count = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(directory()))
            ++count;
        return count;
    }
    fs::path directory() const { return root / "artwork"; }

    fs::path root;
};

TEST_F(DiskDataCacheTest, KeepsBytesUnderTheirKeyAcrossInstances) {
    DiskDataCache writer(directory());
    EXPECT_FALSE(writer.read("https://i.scdn.co/image/ab67"));
    writer.write("https://i.scdn.co/image/ab67", bytes(1000, 'a'));
    writer.write("com.spotify.client:spotify:track:1", bytes(10, 'b'));

    DiskDataCache reader(directory()); // as the next run, or another process, would
    EXPECT_EQ(reader.read("https://i.scdn.co/image/ab67"), bytes(1000, 'a'));
    EXPECT_EQ(reader.read("com.spotify.client:spotify:track:1"), bytes(10, 'b'));

    reader.write("https://i.scdn.co/image/ab67", bytes(3, 'c'));
    EXPECT_EQ(writer.read("https://i.scdn.co/image/ab67"), bytes(3, 'c'));
    writer.remove("https://i.scdn.co/image/ab67");
    EXPECT_FALSE(reader.read("https://i.scdn.co/image/ab67"));
}

TEST_F(DiskDataCacheTest, NoKeyNamesAFileOutsideTheDirectory) {
    DiskDataCache cache(directory());
    for (const char* key : {"../../escape", "/etc/passwd", "a/b/../../c", "", ".tmp-XXXXXX"}) {
        SCOPED_TRACE(key);
        const fs::path path = cache.entryPath(key);
        EXPECT_EQ(path.parent_path(), directory());
        EXPECT_EQ(path.filename().string().size(), 64u); // a SHA-256 in hex
        cache.write(key, bytes(4, 'k'));
        EXPECT_EQ(cache.read(key), bytes(4, 'k'));
    }
    EXPECT_FALSE(fs::exists(root / "escape"));
}

TEST_F(DiskDataCacheTest, EvictsTheEntriesUsedLongestAgo) {
    // Room for three entries of 1000 bytes but not four: the fourth brings the total to 4000, and
    // dropping one gets it back to 3000.
    DiskDataCache cache(directory(), 3500);
    cache.write("first", bytes(1000, '1'));
    cache.write("second", bytes(1000, '2'));
    cache.write("third", bytes(1000, '3'));
    // Written in quick succession, the entries would have almost the same time, so clear gaps are
    // set by hand.
    age(cache.entryPath("first"), 300);
    age(cache.entryPath("second"), 200);
    age(cache.entryPath("third"), 100);
    // The read has to renew the time of "first", which was the oldest at 300 s. That leaves
    // "second", at 200 s, as the one to go.
    ASSERT_TRUE(cache.read("first")); // used again: now the most recent

    cache.write("fourth", bytes(1000, '4'));
    EXPECT_FALSE(cache.read("second"));
    EXPECT_TRUE(cache.read("first"));
    EXPECT_TRUE(cache.read("third"));
    EXPECT_TRUE(cache.read("fourth"));
}

TEST_F(DiskDataCacheTest, KeepsNothingLargerThanAnEntryMayBe) {
    DiskDataCache cache(directory());
    cache.write("huge", bytes(DiskDataCache::maxEntryBytes + 1, 'h'));
    EXPECT_FALSE(cache.read("huge"));
    cache.write("largest", bytes(DiskDataCache::maxEntryBytes, 'l'));
    EXPECT_TRUE(cache.read("largest"));
}

TEST_F(DiskDataCacheTest, RemovesTemporaryFilesOfWritersThatDied) {
    DiskDataCache cache(directory());
    cache.write("entry", bytes(10, 'e'));
    std::ofstream(directory() / ".tmp-dead01") << "half an image";
    std::ofstream(directory() / ".tmp-busy01") << "being written";
    // Only this one is made an hour old; the other keeps its fresh time, and age is what separates
    // an abandoned file from one in use.
    age(directory() / ".tmp-dead01", 3600);

    cache.write("another", bytes(10, 'a'));
    EXPECT_FALSE(fs::exists(directory() / ".tmp-dead01"));
    EXPECT_TRUE(fs::exists(directory() / ".tmp-busy01")); // may belong to a live writer
    // The two entries and the temporary file that is still fresh.
    EXPECT_EQ(files(), 3u);
}

// Two writers (as two processes would) replace one entry over and over while a reader looks:
// every read sees one writer's whole entry, never a mixture or a piece.
TEST_F(DiskDataCacheTest, ReadersSeeWholeEntriesWhileOthersWrite) {
    DiskDataCache first(directory());
    DiskDataCache second(directory());
    DiskDataCache reader(directory());
    // The two differ in length as well as in content, so a cut or mixed entry equals neither of
    // them.
    const auto a = bytes(200'000, 'a');
    const auto b = bytes(300'000, 'b');
    // Written before the threads start, so that an entry exists from the first read on.
    first.write("shared", a);
    std::atomic<bool> stop{false};
    std::thread writerA([&] {
        while (!stop)
            first.write("shared", a);
    });
    std::thread writerB([&] {
        while (!stop)
            second.write("shared", b);
    });
    int mixed = 0;
    int whole = 0;
    for (int i = 0; i < 300; ++i) {
        const auto seen = reader.read("shared");
        // A read that finds nothing adds to neither counter. It is caught by the demand for 300
        // whole reads, which also means that replacing an entry may never leave a gap.
        if (seen && *seen != a && *seen != b)
            ++mixed;
        else if (seen)
            ++whole;
    }
    stop = true;
    writerA.join();
    writerB.join();
    EXPECT_EQ(mixed, 0);
    EXPECT_EQ(whole, 300);
    EXPECT_EQ(files(), 1u); // no temporary file left behind
}

} // namespace

/*
 * Checks that BoundedFile reads a regular file whole or not at all, and turns down anything that
 * is not a regular file. Limits on either side of a file's size fix the boundary, and a FIFO, a
 * device, a folder and an absent path must each be refused by both functions.
 */
#include "platform/posix/BoundedFile.h"

#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <vector>

namespace {

using platform::posix::openRegularFile;
using platform::posix::readRegularFile;

std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

TEST(BoundedFile, ReadsAFileUpToTheLimitAndRefusesOneByteMore) {
    testing_support::TemporaryDirectory folder;
    // The literal is split because "\078" would be read as the octal escape \07 followed by an 8.
    // Its length is 5 + 1 + 2 = 8 bytes.
    const auto file = folder
                          .write("info.json", std::string("12345\0"
                                                          "78",
                                                          8))
                          .string();
    EXPECT_EQ(readRegularFile(file, 8), bytesOf(std::string("12345\0"
                                                            "78",
                                                            8)));
    // One byte too many gives no value, not the first 7 bytes.
    EXPECT_EQ(readRegularFile(file, 7), std::nullopt);
    const auto empty = folder.write("empty", "").string();
    // An empty file is a success with no bytes, distinct from a refusal.
    EXPECT_EQ(readRegularFile(empty, 0), std::vector<std::uint8_t>());
}

// Opening a FIFO would wait for a writer and a device may never end: both are refused at once.
TEST(BoundedFile, RefusesWhatIsNotARegularFileWithoutWaiting) {
    testing_support::TemporaryDirectory folder;
    const auto fifo = folder.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path :
         {fifo, std::string("/dev/zero"), folder.path().string(), folder.file("absent")}) {
        EXPECT_EQ(readRegularFile(path, 1 << 20), std::nullopt) << path;
        EXPECT_FALSE(openRegularFile(path)) << path;
    }
}

TEST(BoundedFile, OpeningTellsTheSize) {
    testing_support::TemporaryDirectory folder;
    const auto file = folder.write("cover.png", "picture").string();
    std::uint64_t size = 0;
    const auto fd = openRegularFile(file, &size);
    ASSERT_TRUE(fd);
    EXPECT_EQ(size, 7u);
}

} // namespace

/*
 * Runs AtomicFile::replace on real temporary directories, once over an existing file and twice
 * where it has to fail. Each test looks first at the returned failure, which is empty on success
 * and otherwise carries a step and an errno value. The first two scenarios then list the
 * directory, so a temporary file left behind shows up as an extra name.
 */
#include "platform/posix/AtomicFile.h"

#include "tests/support/Files.h"
#include "tests/support/TemporaryDirectory.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using platform::posix::AtomicFile;
using testing_support::fileNamesIn;
using testing_support::readFile;

namespace {

TEST(AtomicFile, ReplacesTheContentsWithTheModeAndLeavesNothingElse) {
    testing_support::TemporaryDirectory folder;
    const auto file = folder.write("entry", "old contents");
    for (const bool flush : {true, false}) {
        // The length is given because the text holds a NUL: 3 + 1 + 5 = 9 bytes. Built from the
        // bare literal, the string would end after "new".
        const auto failure = AtomicFile::replace(
            file, std::string("new\0bytes", 9),
            {.temporaryPrefix = (folder.path() / ".tmp-").string(), .flush = flush, .mode = 0644});
        EXPECT_FALSE(failure) << failure->error;
        EXPECT_EQ(readFile(file), std::string("new\0bytes", 9));
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0644u);
        EXPECT_EQ(fileNamesIn(folder.path()), std::vector<std::string>{"entry"});
    }
}

TEST(AtomicFile, AFailedReplacementKeepsWhatWasThereAndRemovesItsTemporaryFile) {
    testing_support::TemporaryDirectory folder;
    // A folder where the file should go: the rename fails after the write.
    fs::create_directories(folder.path() / "taken" / "inside");
    const auto failure = AtomicFile::replace(folder.path() / "taken", "text",
                                             {.temporaryPrefix = folder.file("taken.tmp.")});
    ASSERT_TRUE(failure);
    // A rename that fails counts as the write step; the create step is kept for a temporary file
    // that could not be made.
    EXPECT_EQ(failure->step, AtomicFile::Failure::Step::write);
    EXPECT_NE(failure->error, 0);
    EXPECT_TRUE(fs::is_directory(folder.path() / "taken" / "inside"));
    EXPECT_EQ(fileNamesIn(folder.path()), std::vector<std::string>{"taken"});

    // No folder for the temporary file: nothing can be made.
    const auto missing = AtomicFile::replace(folder.path() / "absent" / "file", "text",
                                             {.temporaryPrefix = folder.file("absent/file.")});
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->step, AtomicFile::Failure::Step::create);
    EXPECT_EQ(missing->error, ENOENT);
}

} // namespace

/*
 * Exercises a JSON key-value store on a real directory: what it reads at start, what it writes,
 * and what it does with damaged files, failed saves and rival writers. A change is visible in
 * memory at once, while the file is written apart from the call, so the tests call flush() or
 * destroy the store before they look at the disk. Warnings are checked by capturing stderr around
 * the step that should print them. Rival writers are played by threads, by forked children and by
 * a lock the test holds itself, and the file is parsed independently of the store to see what was
 * really saved.
 */
#include "platform/linux/FileDefaults.h"

#include "platform/Fd.h"
#include "tests/support/Files.h"
#include "tests/support/TemporaryDirectory.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;
using platform::linux_impl::FileDefaults;
using namespace std::chrono_literals;
using testing_support::fileNamesIn;
using testing_support::readFile;

namespace {

// Replaces the whole content, byte for byte. The stream is a temporary, so it is closed at the end
// of the statement and the next line can already read the file. The parent directory must exist.
void writeText(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// The file's object, or a discarded value when it does not parse as one.
json readObject(const fs::path& file) {
    // The last argument turns exceptions off, so broken text gives a discarded value. Arrays,
    // strings and numbers are turned into the same value, which lets callers test is_object()
    // alone.
    json parsed = json::parse(readFile(file), nullptr, false);
    return parsed.is_object() ? parsed : json(json::value_t::discarded);
}

// Counts line ends, so a warning counts as one line only if it is finished with a newline.
size_t lineCount(const std::string& text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The paths are built from one another in declaration order, so temporary must stay first and root
// before directory and file. Nothing below the temporary directory is created here: tests that
// plant a file make the directory themselves.
class FileDefaultsTest : public ::testing::Test {
protected:
    FileDefaultsTest()
        : root(temporary.path()), directory(root / "noctavel"), file(directory / "defaults.json") {}

    // Where the store puts a damaged file: defaults.json becomes defaults.json.corrupt in the same
    // directory.
    fs::path corrupt() const { return fs::path(file.string() + ".corrupt"); }

    testing_support::TemporaryDirectory temporary;
    fs::path root;
    fs::path directory;
    fs::path file;
};

// A forked child process running body, whose return value becomes its exit status. However
// the test ends, the child is killed and reaped: none is left writing behind it.
class Child {
public:
    template <typename Body> explicit Child(Body body) {
        // Taken before the fork. If the parent dies before prctl takes effect, no death signal
        // will come, but getppid() then differs from this value and the child leaves with 1.
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            // Leaves without unwinding the copied test: its destructors, such as that of the
            // temporary directory, and the exit handlers belong to the parent alone.
            _exit(getppid() == parent ? body() : 1);
        }
    }
    ~Child() {
        // The check matters: kill with -1 would signal all processes the user may signal. It
        // covers a failed fork and a child that has already been reaped.
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Only sends the signal. The child stays to be reaped by wait(), which then returns 128 + 9 =
    // 137.
    void killNow() { kill(pid_, SIGKILL); }
    // Waits for the end: the exit status, or 128 + the signal that ended it.
    int wait() {
        int status = 0;
        // The pid is forgotten as it is reaped, since the system may give the number to another
        // process that the destructor must not kill.
        waitpid(std::exchange(pid_, -1), &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // Like wait(), but gives up after the bound and leaves the child to the destructor.
    std::optional<int> waitFor(std::chrono::seconds bound) {
        const auto giveUp = std::chrono::steady_clock::now() + bound;
        int status = 0;
        // With WNOHANG the result is 0 as long as the child runs, so the loop polls every 10 ms
        // until it ends or the bound passes.
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > giveUp)
                return std::nullopt;
            std::this_thread::sleep_for(10ms);
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t pid_;
};

} // namespace

TEST_F(FileDefaultsTest, ValuesSurviveARestart) {
    const std::vector<json> values = {
        "text",
        42,
        -1.5,
        true,
        false,
        nullptr,
        json::array({1, "two", 3.5}),
        json{{"nested", json{{"deadline", 788918400.25}, {"title", "Café ☕"}}}},
    };
    {
        // No flush() here: leaving the block destroys the store, and that alone must bring the
        // pending changes to the file.
        FileDefaults first(file);
        for (size_t i = 0; i < values.size(); ++i)
            first.setValue("key" + std::to_string(i), values[i]);
        first.setValue("removed", "soon gone");
        first.setValue("replaced", 1);
        first.setValue("replaced", 2);
        first.removeValue("removed");
        EXPECT_EQ(first.value("replaced"), json(2));
        EXPECT_EQ(first.value("removed"), std::nullopt);
    }
    FileDefaults second(file);
    // The null among the values must come back as a stored null, which is different from nullopt,
    // the answer for a key that is not there.
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(second.value("key" + std::to_string(i)), values[i]) << i;
    EXPECT_EQ(second.value("replaced"), json(2));
    EXPECT_EQ(second.value("removed"), std::nullopt);
    EXPECT_EQ(second.value("never set"), std::nullopt);
    EXPECT_TRUE(readObject(file).is_object());
}

TEST_F(FileDefaultsTest, MissingDirectoriesAreCreatedPrivateToTheUser) {
    const fs::path deep = root / "config" / "noctavel" / "defaults.json";
    FileDefaults defaults(deep);
    EXPECT_FALSE(fs::exists(deep.parent_path())); // reading alone creates nothing
    defaults.setValue("didShowWelcome", true);
    defaults.flush();
    // Both levels were missing, so both must have been created with mode 0700: nothing for group
    // or others, even though these are directories the store shares with other programs.
    for (const fs::path& created : {root / "config", root / "config" / "noctavel"}) {
        struct stat info {};
        ASSERT_EQ(stat(created.c_str(), &info), 0) << created;
        EXPECT_EQ(info.st_mode & 0777, 0700u) << created;
    }
    EXPECT_EQ(readObject(deep), json({{"didShowWelcome", true}}));
}

TEST_F(FileDefaultsTest, DamagedFileIsMovedAsideWithOneWarningAndKeptThroughLaterWrites) {
    const std::string cases[] = {
        "{\"liveActivities\": [", // cut short
        "not json at all",
        "",
        "[1, 2, 3]",             // JSON, but not an object
        "\"just a string\"",     // likewise
        "42",                    // likewise
        "{\"a\": 1} trailing",   // garbage after the object
        "{\"a\": \"\xff\xfe\"}", // not UTF-8
    };
    for (const std::string& damaged : cases) {
        SCOPED_TRACE(damaged);
        fs::remove_all(directory);
        fs::create_directories(directory);
        writeText(file, damaged);
        // An earlier damaged file already sits at the target, so the check below also proves that
        // the newer one replaces it.
        writeText(corrupt(), "an older damaged file");

        testing::internal::CaptureStderr();
        FileDefaults defaults(file);
        const std::string warning = testing::internal::GetCapturedStderr();
        EXPECT_EQ(lineCount(warning), 1u) << warning;
        EXPECT_NE(warning.find(corrupt().string()), std::string::npos) << warning;
        EXPECT_EQ(readFile(corrupt()), damaged);
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(defaults.value("a"), std::nullopt);

        // The second capture shows that the damage is reported once, at opening: after the move,
        // saving starts a new file silently and leaves the moved one alone.
        testing::internal::CaptureStderr();
        defaults.setValue("didShowWelcome", true);
        defaults.flush();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(readObject(file), json({{"didShowWelcome", true}}));
        EXPECT_EQ(readFile(corrupt()), damaged);
    }
}

// What a careless or hostile program may leave at the path must neither stall start-up nor be
// read without end: each is moved aside like any other damage. The store is opened in a child
// so that a stall fails the test instead of hanging it.
TEST_F(FileDefaultsTest, WhatIsNotASmallRegularFileIsMovedAsideWithoutStallingStartUp) {
    struct Case {
        const char* name;
        std::function<void()> plant;
    };
    // Opening a FIFO for reading normally blocks until a writer comes, and /dev/zero never reaches
    // an end. The last two are valid JSON, so only their size (2 << 20 spaces, 2 MiB) or depth (64
    // arrays inside an object) can be the reason to reject them.
    const Case cases[] = {
        {"a FIFO nobody writes to", [&] { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }},
        {"a link to an endless device", [&] { fs::create_symlink("/dev/zero", file); }},
        {"an object padded beyond 1 MiB",
         [&] { writeText(file, "{\"a\": 1}" + std::string(2 << 20, ' ')); }},
        {"an object nested too deeply",
         [&] { writeText(file, "{\"a\": " + std::string(64, '[') + std::string(64, ']') + "}"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(directory);
        fs::create_directories(directory);
        c.plant();

        Child child([&] {
            ::close(STDERR_FILENO); // the warning is checked elsewhere
            FileDefaults defaults(file);
            // Exit status 0 means that the key was not read. For the two padded or nested objects,
            // which do hold "a", this shows that the content was not taken over.
            return defaults.value("a") ? 1 : 0;
        });
        // A stalled child gives nullopt, which is not equal to 0, so the test fails after ten
        // seconds.
        EXPECT_EQ(child.waitFor(10s), 0);
        // symlink_status looks at the link itself. Following it would find /dev/zero and say
        // nothing about whether the link was moved.
        EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
        EXPECT_TRUE(fs::exists(fs::symlink_status(corrupt())));
    }
}

TEST_F(FileDefaultsTest, LinkPlantedAtTheLockIsNotFollowed) {
    fs::create_directories(directory);
    const fs::path outside = root / "outside";
    // The link dangles on purpose: a store that opened it for creation and followed it would make
    // the file "outside", whose absence is checked below.
    fs::create_symlink(outside, fs::path(file.string() + ".lock"));

    testing::internal::CaptureStderr();
    {
        FileDefaults defaults(file);
        defaults.setValue("page", 2);
        defaults.flush();
        EXPECT_EQ(defaults.value("page"), json(2)); // kept in memory for this run
    }
    const std::string warning = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_NE(warning.find("lock file"), std::string::npos) << warning;
}

TEST_F(FileDefaultsTest, DamagedFileThatCannotBeMovedAsideIsNeverOverwritten) {
    fs::create_directories(directory);
    writeText(file, "{broken");
    fs::create_directories(corrupt() / "occupied"); // a non-empty directory: rename must fail

    testing::internal::CaptureStderr();
    FileDefaults defaults(file);
    const std::string warning = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lineCount(warning), 1u) << warning;
    EXPECT_NE(warning.find("not be saved"), std::string::npos) << warning;

    testing::internal::CaptureStderr();
    // With the damaged file stuck in place, the save has to fail instead of replacing it. The
    // bytes on disk stay as they were and the new value lives in memory only.
    defaults.setValue("didShowWelcome", true);
    defaults.flush();
    const std::string failure = testing::internal::GetCapturedStderr();
    EXPECT_NE(failure.find("cannot save preferences"), std::string::npos) << failure;
    EXPECT_EQ(readFile(file), "{broken");
    EXPECT_EQ(defaults.value("didShowWelcome"), json(true));
}

TEST_F(FileDefaultsTest, FileDamagedWhileRunningIsMovedAsideAndRewrittenFromMemory) {
    FileDefaults defaults(file);
    defaults.setValue("first", 1);
    defaults.flush();
    // Written behind the store's back, after it has loaded and saved good content. The next save
    // meets the damage, moves it aside, and must write "first" again although only "second"
    // changed.
    writeText(file, "{oops");
    testing::internal::CaptureStderr();
    defaults.setValue("second", 2);
    defaults.flush();
    const std::string warning = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lineCount(warning), 1u) << warning;
    EXPECT_EQ(readFile(corrupt()), "{oops");
    EXPECT_EQ(readObject(file), json({{"first", 1}, {"second", 2}}));
}

TEST_F(FileDefaultsTest, TextThatIsNotUtf8StillSavesAParsableFile) {
    // Neither 0xE9 before a space nor 0xFF is valid UTF-8. On disk each of the two bytes becomes
    // U+FFFD, the bytes EF BF BD, so the reopened store differs from what memory held.
    const std::string bad = "Caf\xe9 \xff";
    {
        FileDefaults defaults(file);
        defaults.setValue("title", bad);
        defaults.setValue("other", "kept");
        EXPECT_EQ(defaults.value("title"), json(bad)); // memory keeps what was given
    }
    ASSERT_TRUE(readObject(file).is_object());
    FileDefaults reopened(file);
    EXPECT_EQ(reopened.value("title"), json("Caf\xef\xbf\xbd \xef\xbf\xbd"));
    EXPECT_EQ(reopened.value("other"), json("kept"));
}

TEST_F(FileDefaultsTest, UncreatableDirectoryIsReportedAndTheValueKeptInMemory) {
    // A regular file where a directory should be: mkdir fails even for root.
    writeText(root / "plain", "not a directory");
    const fs::path blocked = root / "plain" / "noctavel" / "defaults.json";
    testing::internal::CaptureStderr();
    FileDefaults defaults(blocked);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), ""); // nothing to read is not a failure

    testing::internal::CaptureStderr();
    defaults.setValue("didShowWelcome", true);
    defaults.flush();
    const std::string failure = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lineCount(failure), 1u) << failure;
    EXPECT_NE(failure.find("cannot save preferences to " + blocked.string()), std::string::npos)
        << failure;
    // The system's own text for ENOTDIR must be part of the warning, so that the reason can be
    // seen and not just the failure.
    EXPECT_NE(failure.find("Not a directory"), std::string::npos) << failure;
    EXPECT_EQ(defaults.value("didShowWelcome"), json(true));

    // A removal is a change to be saved like any other: it fails with one more line, and memory
    // still follows it.
    testing::internal::CaptureStderr();
    defaults.removeValue("didShowWelcome");
    defaults.flush();
    EXPECT_EQ(lineCount(testing::internal::GetCapturedStderr()), 1u);
    EXPECT_EQ(defaults.value("didShowWelcome"), std::nullopt);
}

TEST_F(FileDefaultsTest, ThreadsChangingDifferentKeysAllReachTheFile) {
    FileDefaults defaults(file);
    constexpr int writers = 4;
    constexpr int rounds = 10;
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        // The number is captured by value because the loop goes on changing w while the threads
        // run. Each thread has a key of its own, so the expected end is 9 for all four, whatever
        // the order.
        threads.emplace_back([&, w] {
            for (int i = 0; i < rounds; ++i)
                defaults.setValue("writer" + std::to_string(w), i);
        });
    }
    for (auto& thread : threads)
        thread.join();
    defaults.flush();
    const json stored = readObject(file);
    for (int w = 0; w < writers; ++w) {
        EXPECT_EQ(stored.value("writer" + std::to_string(w), -1), rounds - 1);
        EXPECT_EQ(defaults.value("writer" + std::to_string(w)), json(rounds - 1));
    }
}

TEST_F(FileDefaultsTest, TwoProcessesWritingDifferentKeysKeepBoth) {
    constexpr int rounds = 60;
    // Only this side writes its key, so right after each write the file must parse and hold
    // exactly that value: a writer that merged into a stale copy would have rolled it back.
    // Each side counts the writes that did not hold; the child reports through its exit status.
    const auto writeMany = [&](const char* key) {
        // Built inside the lambda, so that each process opens its own store after the fork and the
        // two meet only through the file.
        FileDefaults defaults(file);
        int lost = 0;
        for (int i = 0; i < rounds; ++i) {
            defaults.setValue(key, i);
            defaults.flush();
            const json stored = readObject(file);
            // A missing key reads as -1, which no round writes, so it counts as lost just like an
            // old value.
            if (!stored.is_object() || stored.value(key, -1) != i)
                ++lost;
        }
        return lost;
    };
    // An exit status holds only eight bits, and wait() uses 128 and above for signals; the cap
    // keeps a count of losses clear of both. The child starts first, so the two loops overlap.
    Child child([&] { return std::min(writeMany("child"), 100); });
    EXPECT_EQ(writeMany("parent"), 0);
    EXPECT_EQ(child.wait(), 0);

    const json stored = readObject(file);
    EXPECT_EQ(stored.value("child", -1), rounds - 1);
    EXPECT_EQ(stored.value("parent", -1), rounds - 1);
    // A file moved aside would mean that one process had read the other's unfinished write and
    // taken it for damage.
    EXPECT_FALSE(fs::exists(corrupt()));
}

TEST_F(FileDefaultsTest, WriterKilledMidSaveNeverLeavesADamagedFileOrLosesCommittedValues) {
    // The store is a temporary, so this value is saved by its destructor before the first child
    // starts. It must outlive all five kills.
    FileDefaults(file).setValue("liveActivities", json::array({{{"title", "Tea"}}}));
    const std::string payload(16 * 1024, 'x'); // long writes widen the window being hit
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        Child child([&] {
            FileDefaults defaults(file);
            // Runs until killed and never flushes: the saves under way are those the store makes
            // by itself.
            for (int i = 1;; ++i) {
                defaults.setValue("payload", payload + std::to_string(i));
                defaults.setValue("counter", i);
            }
            return 0;
        });
        // Watch the child commit a few values, then kill it at a different moment each round.
        int committed = 0;
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (committed < 3 + round && std::chrono::steady_clock::now() < deadline) {
            const json stored = readObject(file);
            // Read while the child is writing, so this also checks that a reader never sees a
            // half-written file.
            ASSERT_TRUE(stored.is_object());
            committed = stored.value("counter", 0);
        }
        // Waits 0, 300, 600, 900 and 1200 microseconds over the five rounds, so that the kill
        // meets different stages of a save.
        std::this_thread::sleep_for(std::chrono::microseconds(300 * round));
        child.killNow();
        // 137 proves that the child died of the signal and did not end earlier by itself.
        ASSERT_EQ(child.wait(), 128 + SIGKILL);

        const json stored = readObject(file);
        ASSERT_TRUE(stored.is_object()) << readFile(file).substr(0, 200);
        EXPECT_GE(stored.value("counter", 0), committed);
        EXPECT_EQ(stored.value("liveActivities", json()), json::array({{{"title", "Tea"}}}));
        EXPECT_FALSE(fs::exists(corrupt()));
    }
    // The next writer sweeps up temporary files a killed writer left behind.
    testing::internal::CaptureStderr();
    FileDefaults(file).setValue("didShowWelcome", true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The exact list leaves no room for leftover temporary files. The lock file is expected to
    // stay.
    EXPECT_EQ(fileNamesIn(directory),
              (std::vector<std::string>{"defaults.json", "defaults.json.lock"}));
}

TEST_F(FileDefaultsTest, BurstOfChangesIsReadAtOnceAndEndsWithTheLastValueOnDisk) {
    FileDefaults defaults(file);
    for (int i = 0; i < 1000; ++i) {
        defaults.setValue("liveActivities", json::array({{{"id", "build"}, {"progress", i}}}));
        // No flush between the changes: each must be readable right after it was made, however far
        // the saving has got.
        ASSERT_EQ(defaults.value("liveActivities"),
                  json::array({{{"id", "build"}, {"progress", i}}}));
    }
    // Set and removed again before the flush, so the last state of the key is absence and it must
    // not appear in the file.
    defaults.setValue("removedAtTheEnd", true);
    defaults.removeValue("removedAtTheEnd");
    defaults.flush();
    EXPECT_EQ(readObject(file),
              json({{"liveActivities", json::array({{{"id", "build"}, {"progress", 999}}})}}));
}

TEST_F(FileDefaultsTest, ChangesReturnWhileAnotherWriterHoldsTheLockAndLandAfterItLetsGo) {
    FileDefaults defaults(file);
    defaults.setValue("before", 1);
    defaults.flush();

    // Declared first so that, should a change wait for the lock after all, the lock below is
    // released before the test waits for it.
    std::future<void> change;
    std::future<void> flushed;
    // Another writer (any open file description of the lock file) holds the lock.
    platform::Fd holder(::open((file.string() + ".lock").c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_TRUE(holder);
    ASSERT_EQ(flock(holder.get(), LOCK_EX), 0);

    // A change that waited for the lock would not return while this thread holds it.
    change = std::async(std::launch::async, [&] { defaults.setValue("during", 2); });
    ASSERT_EQ(change.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(defaults.value("during"), json(2));
    // The new value is in memory, but the file still shows the old state, since saving needs the
    // lock held here.
    EXPECT_EQ(readObject(file), json({{"before", 1}}));

    // Closing the descriptor gives up the lock. The flush then runs on another thread so that
    // waiting for it can be bounded to ten seconds.
    holder.reset();
    flushed = std::async(std::launch::async, [&] { defaults.flush(); });
    ASSERT_EQ(flushed.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(readObject(file), json({{"before", 1}, {"during", 2}}));
}

TEST_F(FileDefaultsTest, KeyThatFailedToSaveGoesAlongWithTheNextSave) {
    // A regular file where the directory should be makes the first save fail.
    writeText(directory, "in the way");
    FileDefaults defaults(file);
    testing::internal::CaptureStderr();
    defaults.setValue("didShowWelcome", true);
    defaults.flush();
    EXPECT_EQ(lineCount(testing::internal::GetCapturedStderr()), 1u);

    // Clears the way so that the directory can be created. Only "page" changes after this, so
    // finding "didShowWelcome" in the file proves that the failed key was kept for the next save.
    fs::remove(directory);
    defaults.setValue("page", 2);
    defaults.flush();
    EXPECT_EQ(readObject(file), json({{"didShowWelcome", true}, {"page", 2}}));
}

TEST(FileDefaultsLocation, FollowsXdgConfigHomeElseHome) {
    struct Case {
        const char* xdg; // nullptr: unset
        const char* expected;
    };
    // An empty or relative XDG_CONFIG_HOME counts as unset, so these cases give the same path
    // below HOME as the unset one.
    const Case cases[] = {
        {"/xdg/config", "/xdg/config/noctavel/defaults.json"},
        {nullptr, "/home/someone/.config/noctavel/defaults.json"},
        {"", "/home/someone/.config/noctavel/defaults.json"},
        {"relative/config", "/home/someone/.config/noctavel/defaults.json"}, // must be absolute
    };
    // Copied into strings before any setenv, which may invalidate what getenv returned. The
    // pointers are used later only to tell unset from empty.
    const char* savedHome = std::getenv("HOME");
    const std::string home = savedHome ? savedHome : "";
    const char* savedXdg = std::getenv("XDG_CONFIG_HOME");
    const std::string xdg = savedXdg ? savedXdg : "";
    setenv("HOME", "/home/someone", 1);
    for (const Case& c : cases) {
        if (c.xdg)
            setenv("XDG_CONFIG_HOME", c.xdg, 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(FileDefaults::standardPath(), fs::path(c.expected)) << (c.xdg ? c.xdg : "unset");
    }
    // The environment belongs to the whole process, so it is put back for the tests that follow; a
    // variable that was unset is unset again, not left empty.
    savedHome ? setenv("HOME", home.c_str(), 1) : unsetenv("HOME");
    savedXdg ? setenv("XDG_CONFIG_HOME", xdg.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
}

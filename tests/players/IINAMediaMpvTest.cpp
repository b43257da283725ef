// IINAMedia against a real mpv serving its JSON IPC, playing files made by ffmpeg.
#include "platform/fake/FakePlatform.h"
#include "players/DesktopMedia.h"
#include "players/IINAMedia.h"
#include "tests/players/PlayersTestSupport.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using players_test::MpvProcess;
using players_test::TemporaryDirectory;

namespace {

// Each test starts its own mpv in a fresh temporary folder, while the two media files are made
// once and shared. The expected titles, artists and durations come from the recipe below.
class IINAMediaWithMpv : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Leaves the folder unset when a program is missing. SetUp makes the same check first, so
        // that case is a skip and not a failure.
        if (!players_test::findProgram("mpv") || !players_test::findProgram("ffmpeg"))
            return;
        // Two minute-long tones with tags; Matroska stores the tag names in capitals.
        players_test::MediaRecipe recipe;
        recipe.files = {
            {"first song.mka",
             {"-f", "lavfi", "-i", "sine=frequency=440:duration=60", "-metadata",
              "title=First Song", "-metadata", "artist=The Band", "-c:a", "flac"}},
            {"second.mka",
             {"-f", "lavfi", "-i", "sine=frequency=880:duration=60", "-metadata",
              "title=Second Song", "-metadata", "artist=Other Band", "-c:a", "flac"}},
        };
        folder = players_test::madeMedia(NOCTAVEL_BUNDLE_DIR "/../test-media", "tones", recipe);
    }

    // mpv answers each property as the file opens, so one read can land between the duration
    // and the tags: a file counts as opened once both are there.
    static bool opened(const MediaItem& item) {
        return item.duration > 0 && item.subtitle != "IINA";
    }

    static std::string first() { return *folder + "/first song.mka"; }
    static std::string second() { return *folder + "/second.mka"; }

    void SetUp() override {
        if (!players_test::findProgram("mpv") || !players_test::findProgram("ffmpeg"))
            GTEST_SKIP() << "mpv or ffmpeg is not installed";
        // A fatal failure here keeps the test body from running, so the bodies can call first()
        // and second(), which dereference folder.
        ASSERT_TRUE(folder) << "ffmpeg could not make the test media";
    }

    // Starts mpv on the two-entry playlist (paused unless asked otherwise).
    void start(std::vector<std::string> arguments) {
        // Uses the socket path held at this moment, so a test that wants another path must set it
        // before calling.
        mpv = std::make_unique<MpvProcess>(socket, arguments);
        ASSERT_TRUE(mpv->started()) << "mpv did not open its IPC socket";
    }

    // Reads until the check holds (mpv applies some commands a moment after answering).
    std::optional<MediaItem> readUntil(const std::function<bool(const MediaItem&)>& check) {
        // Gives back the last item read even if the check did not hold within the five seconds. A
        // non-empty result therefore proves only that a read worked, and a test that relies on the
        // awaited value has to check it again.
        std::optional<MediaItem> item;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        do {
            item = IINAMedia(socket).read();
            if (item && check(*item))
                return item;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < deadline);
        return item;
    }

    static inline std::optional<std::string> folder;

    TemporaryDirectory dir;
    std::string socket = dir.file("iina.sock");
    // Members are destroyed in reverse order, so the mpv process object goes before the folder
    // that holds its socket.
    std::unique_ptr<MpvProcess> mpv;
};

TEST_F(IINAMediaWithMpv, ReadsWhatMpvPlays) {
    start({"--pause", first(), second()});
    auto item = readUntil(opened);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->identity, "iina:" + first());
    EXPECT_EQ(item->bundle, "com.colliderli.iina");
    EXPECT_EQ(item->title, "First Song");
    EXPECT_EQ(item->subtitle, "The Band") << "from the capitalised ARTIST tag";
    EXPECT_NEAR(item->duration, 60, 0.1);
    EXPECT_NEAR(item->remaining, 60, 0.5);
    EXPECT_FALSE(item->playing);
    EXPECT_EQ(item->playbackRate, 1);
    EXPECT_TRUE(item->canControl);
    ASSERT_TRUE(item->desktop);
    // Seeking, previous and next, in that order: the first of two entries has no previous one.
    EXPECT_EQ(*item->desktop, (DesktopMedia::Controls{true, false, true}));
    // The URL has the space percent-encoded, while the identity above keeps the path as it is.
    EXPECT_EQ(item->localArtworkURL, "file://" + *folder + "/first%20song.mka");
}

TEST_F(IINAMediaWithMpv, PlayingMpvReportsItsSpeed) {
    start({"--speed=1.5", second()});
    auto item = readUntil(opened);
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->playing);
    EXPECT_EQ(item->playbackRate, 1.5);
    // With one file in the playlist neither neighbour exists, and just seeking remains.
    EXPECT_EQ(*item->desktop, (DesktopMedia::Controls{true, false, false})) << "a single file";
}

TEST_F(IINAMediaWithMpv, PausesResumesSkipsAndSeeks) {
    start({"--pause", first(), second()});
    auto paused = readUntil(opened);
    ASSERT_TRUE(paused);
    IINAMedia iina(socket);

    // No wished state is given, so the command flips what the item says: it was read as paused, so
    // mpv starts to play.
    ASSERT_TRUE(iina.control(*paused, PlaybackCommand::toggle, std::nullopt));
    auto playing = readUntil([](const MediaItem& item) { return item.playing; });
    ASSERT_TRUE(playing);
    EXPECT_TRUE(playing->playing);

    ASSERT_TRUE(iina.control(*playing, PlaybackCommand::toggle, false));
    ASSERT_TRUE(readUntil([](const MediaItem& item) { return !item.playing; }));
    EXPECT_FALSE(iina.read()->playing);

    // This item was read before the pause, yet it still serves: the file is the same, and moving
    // forward does not depend on the playing state.
    ASSERT_TRUE(iina.control(*playing, PlaybackCommand::forward, std::nullopt));
    auto next = readUntil([](const MediaItem& item) { return item.title == "Second Song"; });
    ASSERT_TRUE(next);
    EXPECT_EQ(next->title, "Second Song");
    EXPECT_EQ(next->subtitle, "Other Band");
    EXPECT_EQ(next->identity, "iina:" + second());
    EXPECT_EQ(*next->desktop, (DesktopMedia::Controls{true, true, false}));

    // Needs the item of the second file, since the first file's item would be refused by now.
    ASSERT_TRUE(iina.control(*next, PlaybackCommand::back, std::nullopt));
    auto back = readUntil([](const MediaItem& item) { return item.title == "First Song"; });
    ASSERT_TRUE(back);
    EXPECT_EQ(back->title, "First Song");

    // The title can be there before the duration and the tags, so wait for the whole item before
    // seeking.
    auto loaded = readUntil(opened);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(iina.seek(*loaded, 30.5), 30.5);
    // 60 - 30.5 leaves 29.5. The player is still paused, so the value holds still while it is
    // polled.
    auto moved =
        readUntil([](const MediaItem& item) { return std::abs(item.remaining - 29.5) < 0.2; });
    ASSERT_TRUE(moved);
    EXPECT_NEAR(moved->remaining, 29.5, 0.2);
}

TEST_F(IINAMediaWithMpv, LeavesMpvAloneOnceItPlaysAnotherFile) {
    start({"--pause", first(), second()});
    auto old = readUntil(opened);
    ASSERT_TRUE(old);
    IINAMedia iina(socket);
    ASSERT_TRUE(iina.control(*old, PlaybackCommand::forward, std::nullopt));
    ASSERT_TRUE(readUntil([](const MediaItem& item) { return item.title == "Second Song"; }));

    // Commands for the first file must not touch the second.
    EXPECT_FALSE(iina.control(*old, PlaybackCommand::toggle, true));
    EXPECT_FALSE(iina.seek(*old, 20));
    EXPECT_FALSE(iina.control(*old, PlaybackCommand::back, std::nullopt));
    // Gives a command sent by mistake time to take effect, so that the read below would show it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto now = iina.read();
    ASSERT_TRUE(now);
    EXPECT_EQ(now->title, "Second Song");
    EXPECT_FALSE(now->playing);
    // A seek to 20 would have left about 40 of the 60 seconds.
    EXPECT_NEAR(now->remaining, now->duration, 0.5);
}

TEST_F(IINAMediaWithMpv, IdleMpvGivesNothing) {
    start({"--idle=yes"});
    EXPECT_FALSE(IINAMedia(socket).read());
}

// DesktopMedia sends IINA's bundle to the socket in the user's cache folder, without any
// connection flag or scripting permission.
TEST_F(IINAMediaWithMpv, DesktopMediaRoutesIINAToTheDefaultSocket) {
    platform::fake::FakePlatform platform;
    const char* saved = std::getenv("XDG_CACHE_HOME");
    // Copied because setenv may invalidate the pointer that getenv returned.
    std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
    setenv("XDG_CACHE_HOME", dir.path().c_str(), 1);
    // mpv can only create its socket in a folder that exists, so this comes before start.
    ASSERT_EQ(IINAMedia().prepareSocketDirectory(), std::nullopt);
    // start and readUntil both work on this member, so they follow to the default path.
    socket = IINAMedia::socketURL();
    start({"--pause", first(), second()});
    ASSERT_TRUE(readUntil(opened));

    auto mpvApp = platform.workspace.add(4321, std::string("com.colliderli.iina"), "mpv");
    auto item = DesktopMedia::read(mpvApp);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->title, "First Song");
    EXPECT_TRUE(DesktopMedia::control(*item, PlaybackCommand::toggle, true));
    EXPECT_TRUE(readUntil([](const MediaItem& item) { return item.playing; })->playing);
    EXPECT_EQ(DesktopMedia::seek(*item, 12), 12);
    EXPECT_TRUE(platform.appleEvents.permissionQueries.empty());

    // The environment belongs to the whole process, so later tests would otherwise look for the
    // socket in this temporary folder.
    if (previous)
        setenv("XDG_CACHE_HOME", previous->c_str(), 1);
    else
        unsetenv("XDG_CACHE_HOME");
}

} // namespace

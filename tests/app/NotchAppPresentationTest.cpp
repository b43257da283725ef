// What the notch shows from media reads: the paused-media hold, the hover reveal, tracing.
#include "NotchAppTestSupport.h"
#include "platform/linux/ApplicationCatalogue.h"
#include "platform/linux/LinuxWorkspace.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/TemporaryDirectory.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace app_test;
using testing_support::ChildProcess;
using testing_support::copyProgramAs;
using testing_support::eventually;
using testing_support::findProgram;
using testing_support::TemporaryDirectory;

namespace {

// Reads the whole picture as raw bytes, ready to serve as a download's answer. Binary mode keeps
// the bytes unchanged on platforms that translate line ends. A file that can't be opened gives an
// empty vector and no error.
std::vector<std::uint8_t> coverJPEG() {
    std::ifstream file(std::filesystem::path(NOCTAVEL_FIXTURES_DIR) / "artwork" / "cover640.jpg",
                       std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// Starts each test on a notch display with two known players, pid 42 and pid 43, and an expanded
// menu bar fit. Nothing has been read from a player yet, so a test begins with no media, no hold
// and no remembered item, and drives everything through applyMedia, the fake pointer and the fake
// clock.
class Presentation : public testing::Test {
protected:
    Presentation() : f({"noctavel"}, {notchScreen()}) {
        f.fake.workspace.add(42, "com.spotify.client", "Spotify");
        f.fake.workspace.add(43, "org.videolan.vlc", "VLC");
        f.launch();
        // The menu bar leaves room: the notch may show.
        f.app->updateMenuBarFit(MenuBarFit::expanded);
    }

    // Reads the same fake clock that the pause deadlines are set from, so tests can compare a
    // deadline with now() + 6 exactly.
    double now() { return f.fake.clock.mediaTime(); }
    bool shownPlaying() { return f.app->notch().media() && f.app->notch().media()->playing; }

    AppFixture f;
};

} // namespace

// The deadline is set by the first paused read and left alone by later ones. Players are read
// again and again, so a hold that restarted with each read would never end.
TEST_F(Presentation, APausedItemIsHeldSixSecondsFromTheFirstPausedRead) {
    f.app->applyMedia(song("a", true));
    const double pausedAt = now();
    f.app->applyMedia(song("a", false));
    EXPECT_EQ(f.app->state().pauseDeadline, pausedAt + 6);
    f.fake.clock.advance(3);
    f.app->applyMedia(song("a", false));
    EXPECT_EQ(f.app->state().pauseDeadline, pausedAt + 6)
        << "later paused reads do not extend the hold";

    // 3 + 2.9 = 5.9 seconds after the pause the item is still held. The next half second takes it
    // to 6.4, past the deadline.
    f.run(2.9);
    EXPECT_TRUE(f.app->notch().media());
    EXPECT_TRUE(f.panel->visible());
    f.run(0.5);
    EXPECT_FALSE(f.panel->visible());
    EXPECT_FALSE(f.app->notch().media()) << "the hold ended: the item goes with the panel";
    EXPECT_TRUE(f.link()->paused());
}

// An empty read while something plays is treated like a pause: the last item stays, marked as not
// playing, and is remembered with its process. The player may be back with the next read, and the
// notch does not flicker in the meantime.
TEST_F(Presentation, APlayerThatStopsReportingIsShownPausedForTheHold) {
    f.app->applyMedia(song("a", true));
    f.app->applyMedia(std::nullopt);
    ASSERT_TRUE(f.app->notch().media());
    EXPECT_FALSE(f.app->notch().media()->playing);
    EXPECT_EQ(f.app->state().pauseDeadline, now() + 6);
    ASSERT_TRUE(f.app->state().pausedMedia);
    EXPECT_EQ(f.app->state().pausedMedia->first.pid, 42);

    f.fake.clock.advance(2);
    f.app->applyMedia(std::nullopt);
    // Two of the six seconds have passed, so now() + 4 is the same moment as before. A second
    // empty read did not set a new deadline.
    EXPECT_EQ(f.app->state().pauseDeadline, now() + 4) << "an empty read keeps the running hold";
}

// The read no longer mentions the player on show, so that player is held as paused. The other
// player's item is paused itself and may not take its place.
TEST_F(Presentation, AnotherPlayersPausedItemDoesNotReplaceTheShownOne) {
    f.app->applyMedia(song("song", true, "org.videolan.vlc"));
    f.app->applyMedia(song("other", false, "com.spotify.client"));
    ASSERT_TRUE(f.app->notch().media());
    EXPECT_EQ(f.app->notch().media()->bundle, "org.videolan.vlc");
    EXPECT_FALSE(f.app->notch().media()->playing) << "the shown player is held as paused";
    EXPECT_EQ(f.app->state().pauseDeadline, now() + 6);
}

// Follows one item through its whole life: held, dropped, remembered without being shown, revealed
// by the pointer, kept while the pointer stays, and dropped again after a second hold.
TEST_F(Presentation, APausedItemAfterTheHoldIsRememberedAndRevealedByHover) {
    f.app->applyMedia(song("a", true));
    f.app->applyMedia(song("a", false));
    f.run(6.5);
    EXPECT_FALSE(f.app->notch().media());

    // A further paused read after the hold must not start a new one. Otherwise a paused player
    // would bring the notch back with each read.
    f.app->applyMedia(song("a", false));
    EXPECT_FALSE(f.app->notch().media()) << "the hold ran out: remembered, not shown";
    ASSERT_TRUE(f.app->state().pausedMedia);

    // The strip under the notch: x 660…852, y 936…951 in screen coordinates.
    f.fake.pointer.move({700, 800});
    EXPECT_FALSE(f.app->notch().media());
    f.fake.pointer.move({700, 940});
    ASSERT_TRUE(f.app->notch().media());
    EXPECT_TRUE(f.app->state().pauseRevealedByHover);
    f.settle();
    EXPECT_FALSE(f.link()->paused());

    // Staying there keeps it; leaving lets it go six seconds later.
    f.run(10);
    EXPECT_TRUE(f.app->notch().media());
    // The six seconds count from here and not from the reveal: the item is still there 5.5 seconds
    // after leaving, although it was revealed more than ten seconds earlier, and is gone at 6.5.
    f.fake.pointer.move({100, 100});
    f.run(5.5);
    EXPECT_TRUE(f.app->notch().media());
    f.run(1);
    EXPECT_FALSE(f.app->notch().media());
    EXPECT_FALSE(f.app->state().pauseRevealedByHover);
}

// Without a notch the pill is the only way back to a paused player: the open panel keeps the
// paused item while the pointer is on it, and hovering the pill's place brings it back.
TEST(PresentationWithoutNotch, APausedPlayerStaysWithinReach) {
    AppFixture f({"noctavel"}, {plainScreen()});
    f.fake.workspace.add(42, "com.spotify.client", "Spotify");
    f.launch();
    f.app->updateMenuBarFit(MenuBarFit::expanded);
    f.app->applyMedia(song("a", true));
    f.app->notch().onExpand();
    f.settle();
    // The top panel ends at 1048; the open pill hangs below it at the centre, x = 960.
    f.fake.pointer.move({960, 1000});
    f.app->applyMedia(song("a", false));
    f.run(10);
    ASSERT_TRUE(f.app->notch().media()) << "the pointer is on the panel: the paused item stays";

    // With the pointer away and onExpand called a second time, nothing keeps the item past the six
    // seconds.
    f.fake.pointer.move({100, 100});
    f.app->notch().onExpand();
    f.run(6.5);
    EXPECT_FALSE(f.app->notch().media());

    // The pill's place at the top centre, up to the screen's edge, brings it back.
    f.fake.pointer.move({960, 1079});
    ASSERT_TRUE(f.app->notch().media());
    EXPECT_EQ(f.app->notch().media()->identity, "a");
    f.run(1);
    EXPECT_TRUE(f.panel->visible());
}

// The output is captured in two parts. The first shows that launch, pause and the end of the hold
// do not write the line; the second must equal it exactly, so the pointer move writes that line
// once and nothing else.
TEST(PresentationTrace, AHoverRevealIsTraced) {
    AppFixture f({"noctavel", "--diagnostics"}, {notchScreen()});
    f.fake.workspace.add(42, "com.spotify.client");
    testing::internal::CaptureStdout();
    f.launch();
    f.app->updateMenuBarFit(MenuBarFit::expanded);
    f.app->applyMedia(song("a", true));
    f.app->applyMedia(song("a", false));
    f.run(6.5);
    const auto before = testing::internal::GetCapturedStdout();
    EXPECT_EQ(before.find("paused media revealed"), std::string::npos) << before;
    testing::internal::CaptureStdout();
    f.fake.pointer.move({700, 940});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "paused media revealed by notch hover\n");
}

// Each row brings the app to the point where a hover would reveal the item, changes one thing and
// then hovers. The pointer goes to the same place that reveals the item in the other tests, so a
// refusal comes from the change and not from a missed strip.
TEST_F(Presentation, HoverRevealIsRefusedWhenItMustNotShow) {
    struct Case {
        const char* name;
        std::function<void(AppFixture&)> arrange;
    };
    const std::vector<Case> cases = {
        {"hidden", [](AppFixture& g) { ASSERT_TRUE(g.choose("Hide Notch")); }},
        {"full screen",
         [](AppFixture& g) {
             platform::WindowInfo window;
             window.ownerPid = 77;
             window.bounds = {0, 0, 1512, 982};
             g.fake.windowList.windows = std::vector{window};
             // The hold has ended and the panel rests, so no frames are there to trigger a look at
             // the windows. The workspace change sets it off, and settle lets the result arrive.
             g.fake.workspace.workspaceChanged();
             g.settle();
             ASSERT_TRUE(g.app->state().fullScreen);
         }},
        {"locked", [](AppFixture& g) { g.fake.sessionLock.set(true); }},
        {"menu bar full", [](AppFixture& g) { g.app->updateMenuBarFit(MenuBarFit::hidden); }},
        {"player quit", [](AppFixture& g) { g.fake.workspace.remove(42); }},
        {"its pid now another process's",
         [](AppFixture& g) {
             // The pid and the bundle are the same as before and only the start time differs. A
             // remembered player is therefore known by its start time too, since the system may
             // give a freed pid to a new process.
             g.fake.workspace.remove(42);
             g.fake.workspace.add(42, "com.spotify.client");
             g.fake.workspace.applications.back().startTime = 1;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppFixture g({"noctavel"}, {notchScreen()});
        g.fake.workspace.add(42, "com.spotify.client");
        g.launch();
        g.app->updateMenuBarFit(MenuBarFit::expanded);
        g.app->applyMedia(song("a", true));
        g.app->applyMedia(song("a", false));
        g.run(6.5);
        // The change comes after the hold has run out, when the item is remembered but not shown.
        // Made earlier, it could affect the hold and the test would say nothing about the hover.
        c.arrange(g);
        g.fake.pointer.move({700, 940});
        EXPECT_FALSE(g.app->notch().media());
    }
}

// A player process that really quits, seen through the process table: once it is gone its
// remembered item is not brought back.
TEST(PresentationWithRealProcesses, APausedPlayerThatQuitIsNotRevealed) {
    TemporaryDirectory folder;
    const auto sleep = findProgram("sleep");
    ASSERT_TRUE(sleep);
    // The catalogue knows it by its program name. Its session bus of its own keeps the players
    // of tests running beside this one out of the list.
    const std::string bus = "unix:path=" + (folder.path() / "bus").string();
    auto running = std::make_unique<ChildProcess>(
        std::vector<std::string>{copyProgramAs(*sleep, folder.path() / "vlc"), "60"},
        std::map<std::string, std::string>{{"DBUS_SESSION_BUS_ADDRESS", bus}});

    // The catalogue and the workspace are declared before the fixture because the fixture's
    // services keep a pointer to the workspace. Locals are destroyed in reverse order, so both
    // outlive the app that uses them.
    platform::linux_impl::ApplicationCatalogue catalogue(false);
    platform::linux_impl::LinuxWorkspace workspace(catalogue, "/proc", false, nullptr, {},
                                                   {.bus = bus});
    AppFixture f({"noctavel"}, {notchScreen()},
                 [&](platform::Services& services) { services.workspace = &workspace; });
    // A started process takes a moment to show up in the process table under its new program name.
    // The app is launched only once the workspace lists this pid as the expected player.
    ASSERT_TRUE(eventually([&] {
        for (const auto& application : workspace.runningApplications())
            if (application.pid == running->pid())
                return application.bundleIdentifier == "org.videolan.vlc";
        return false;
    }));
    f.launch();
    f.app->updateMenuBarFit(MenuBarFit::expanded);
    f.app->applyMedia(song("a", true, "org.videolan.vlc"));
    f.app->applyMedia(song("a", false, "org.videolan.vlc"));
    f.run(6.5);
    ASSERT_TRUE(f.app->state().pausedMedia);
    EXPECT_EQ(f.app->state().pausedMedia->first.pid, running->pid());

    // While it runs, hovering brings it back.
    f.fake.pointer.move({700, 940});
    EXPECT_TRUE(f.app->notch().media());
    f.fake.pointer.move({100, 100});
    f.run(6.5);
    ASSERT_FALSE(f.app->notch().media());

    // Destroying the object ends the child process. The app is told nothing about it, so the
    // refusal has to come from looking at the processes at the time of the hover.
    running.reset(); // the player quits
    f.fake.pointer.move({700, 940});
    EXPECT_FALSE(f.app->notch().media());
    EXPECT_FALSE(f.app->state().pauseRevealedByHover);
}

// The size of moves is the number of handlers listening for pointer moves. It goes from 0 to 1
// with the first paused read, stays at 1 with the second, so no handler is added twice, and falls
// back to 0 when another item plays.
TEST_F(Presentation, PointerMovesAreFollowedOnlyWhileAPausedPlayerIsRemembered) {
    EXPECT_EQ(f.fake.pointer.moves.size(), 0u);
    f.app->applyMedia(song("a", true));
    EXPECT_EQ(f.fake.pointer.moves.size(), 0u);
    f.app->applyMedia(song("a", false));
    EXPECT_EQ(f.fake.pointer.moves.size(), 1u);
    f.app->applyMedia(song("a", false));
    EXPECT_EQ(f.fake.pointer.moves.size(), 1u);
    f.app->applyMedia(song("b", true));
    EXPECT_EQ(f.fake.pointer.moves.size(), 0u);
}

// The last argument of song marks the item as one that can't be controlled. It gets the usual
// hold, but pausedMedia stays empty, so a later hover has nothing to bring back.
TEST_F(Presentation, ItemsWithoutControlAreHeldButNeverRemembered) {
    f.app->applyMedia(song("a", true, "com.spotify.client", false));
    f.app->applyMedia(song("a", false, "com.spotify.client", false));
    EXPECT_TRUE(f.app->notch().media());
    EXPECT_FALSE(f.app->state().pausedMedia);
}

// Sets up all the leftovers of a paused item at once, a remembered player, a hover reveal and a
// seek, and checks that a different playing item clears them together. One that survived would act
// on the wrong item.
TEST_F(Presentation, ANewPlayingItemClearsHoldRevealAndSeek) {
    f.app->applyMedia(song("a", true));
    f.app->applyMedia(song("a", false));
    f.run(6.5);                      // the hold runs out
    f.fake.pointer.move({700, 940}); // and a hover under the notch brings it back
    ASSERT_TRUE(f.app->state().pauseRevealedByHover);
    f.app->notch().onSeek(100); // in flight until the queues run
    f.app->applyMedia(song("a", false));
    EXPECT_TRUE(f.app->state().seeking) << "the same item read again keeps the seek";
    f.app->applyMedia(song("b", true));
    EXPECT_FALSE(f.app->state().seeking);
    EXPECT_FALSE(f.app->state().pauseDeadline);
    EXPECT_FALSE(f.app->state().pausedMedia);
    EXPECT_FALSE(f.app->state().pauseRevealedByHover);
}

// A picture shown once is kept in memory: the item that comes back has it at once, with no
// download.
TEST_F(Presentation, KeptArtworkIsAttachedByKey) {
    const std::string url = "https://i.scdn.co/image/abc";
    MediaItem withURL = song("a");
    withURL.artworkURL = url;
    f.app->applyMedia(withURL);
    f.settle();
    // respond is true if this address was really asked for. The first settle lets the request go
    // out; the second lets the answer be decoded and reach the notch.
    ASSERT_TRUE(f.fake.urlLoading.respond(url, coverJPEG()));
    f.settle();
    const auto art = f.app->notch().media()->artwork;
    ASSERT_TRUE(art);
    f.app->applyMedia(song("b"));
    // There is no settle after this read, so the picture has to be attached within the call
    // itself. The request count of 1 confirms that it came from memory.
    f.app->applyMedia(withURL);
    EXPECT_EQ(f.app->notch().media()->artwork, art);
    EXPECT_EQ(f.fake.urlLoading.requested.size(), 1u);

    // The key is taken from the most specific source: a local address as it stands, then the
    // player's resource name, and last the item's identity. The latter two carry the bundle in
    // front, so equal names from two players don't share a picture.
    MediaItem local = song("b");
    local.localArtworkURL = "file:///music/b.flac";
    EXPECT_EQ(ArtworkLoader::key(local), "file:///music/b.flac");
    MediaItem resource = song("c");
    resource.artworkResource = "spotify:track:c";
    EXPECT_EQ(ArtworkLoader::key(resource), "com.spotify.client:spotify:track:c");
    EXPECT_EQ(ArtworkLoader::key(song("d")), "com.spotify.client:d");
}

// Reads the same playing item twice and then its pause. The playing line may appear once and the
// paused line has to follow, which shows that a line is written for a change and not for each
// read.
TEST_F(Presentation, TheMediaLineIsWrittenOncePerChange) {
    AppFixture g({"noctavel", "--diagnostics"}, {notchScreen()});
    testing::internal::CaptureStdout();
    g.launch();
    g.app->applyMedia(song("a", true));
    g.app->applyMedia(song("a", true));
    g.app->applyMedia(song("a", false));
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string playing = "media: com.spotify.client, episode metadata: true, playing: "
                                "true, artwork: false, control: true, YouTube: false, scrubbing: ";
    const auto first = out.find(playing);
    ASSERT_NE(first, std::string::npos) << out;
    // Searching from first + 1 skips the line already found, so any further match would be a
    // repeated one.
    EXPECT_EQ(out.find(playing, first + 1), std::string::npos) << out;
    EXPECT_NE(out.find("media: com.spotify.client, episode metadata: true, playing: false"),
              std::string::npos)
        << out;
}

// The first question gets no icon but starts the lookup; after settle the same question is
// answered with the icon. Callers therefore have to cope with null and ask again.
TEST_F(Presentation, PlayerIconsAreLookedUpOffTheFrameLoop) {
    auto icon = std::make_shared<platform::Image>();
    f.fake.workspace.icons[43] = icon;
    f.app->applyMedia(song("v", true, "org.videolan.vlc"));
    EXPECT_EQ(f.app->notch().iconProvider("org.videolan.vlc"), nullptr)
        << "asked off the main thread";
    f.settle();
    EXPECT_EQ(f.app->notch().iconProvider("org.videolan.vlc"), icon);
    // Counted after the icon has arrived, so the listing its lookup may need is not held against
    // the frames. Half a second of drawing must leave the number as it is.
    const int listingsBeforeFrames = f.fake.workspace.listings;
    f.run(0.5);
    EXPECT_EQ(f.fake.workspace.listings.load(), listingsBeforeFrames) << "frames list no processes";
}

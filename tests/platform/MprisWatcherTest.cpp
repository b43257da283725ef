/*
 * Drives the MPRIS watcher against scripted players on a private session bus, and checks the
 * metadata parsing and position arithmetic beneath it without a bus. The scripted players answer
 * from a main context of the test, so a bus test pumps that context while it waits, and a call
 * that blocks for an answer runs on another thread. Snapshots are polled until they show the
 * awaited state, because signals and replies take their own time. The later tests feed GVariant
 * dictionaries straight into the parser or a snapshot and pass the time in as a number.
 */
#include "platform/linux/MprisWatcher.h"

#include "platform/OutsideText.h"
#include "platform/linux/GLibHandles.h"
#include "platform/linux/LinuxClock.h"
#include "tests/platform/DesktopTestSupport.h"
#include "tests/platform/ScriptedMprisPlayer.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <unistd.h>

using platform::linux_impl::monotonicSeconds;
using platform::linux_impl::MprisMetadata;
using platform::linux_impl::MprisPlayerSnapshot;
using platform::linux_impl::MprisWatcher;
using platform::linux_impl::VariantPtr;
using namespace testing_support;

namespace {

class MprisWatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip or a fatal failure in SetUp keeps the test body from running, so the bodies can
        // rely on a working bus.
        if (!PrivateSessionBus::binary())
            GTEST_SKIP() << "dbus-daemon (Debian dbus-daemon) is needed";
        ASSERT_TRUE(bus.ready());
    }

    std::unique_ptr<MprisWatcher> watch(double callTimeout = 2.0) {
        return std::make_unique<MprisWatcher>(
            MprisWatcher::Options{.address = bus.address(), .callTimeout = callTimeout});
    }

    // Runs the test's side of the bus until the watcher sees what the test waits for.
    bool until(const std::function<bool()>& done, double seconds = 10) {
        return pumpUntil(done, seconds);
    }

    // Outlives the players and watchers, which are locals of the test bodies and so are gone
    // before the fixture is destroyed.
    PrivateSessionBus bus;
};

TEST_F(MprisWatcherTest, ReadsAPlayerThatWasThereBeforeIt) {
    ScriptedMprisPlayer player(bus.address());
    // The name is taken before the watcher exists, so the watcher has to find the player without
    // having seen it arrive.
    player.service.own("org.mpris.MediaPlayer2.scripted");
    auto watcher = watch();
    std::optional<MprisPlayerSnapshot> seen;
    ASSERT_TRUE(until([&] {
        seen = watcher->player("org.mpris.MediaPlayer2.scripted");
        return seen.has_value();
    }));
    // The scripted player lives in this process, so its connection to the bus carries the test's
    // own pid.
    EXPECT_EQ(seen->pid, ::getpid());
    EXPECT_EQ(seen->identity, "Scripted");
    EXPECT_EQ(seen->desktopEntry, "scripted");
    EXPECT_EQ(seen->playbackStatus, "Playing");
    EXPECT_EQ(seen->metadata.title, "First");
    EXPECT_EQ(seen->metadata.artists, std::vector<std::string>{"Artist"});
    EXPECT_EQ(seen->metadata.lengthMicroseconds, 200'000'000);
    EXPECT_TRUE(seen->can.canControl && seen->can.canGoNext && seen->can.canSeek &&
                seen->can.canRaise);
    // The player is playing, so its position has moved on a little since it was read; half a
    // second of slack covers that.
    EXPECT_NEAR(*seen->positionAt(monotonicSeconds()), 30.0, 0.5);
    EXPECT_EQ(watcher->playersOfProcess(::getpid()).size(), 1u);
    EXPECT_TRUE(watcher->playersOfProcess(::getpid() + 1).empty());
}

TEST_F(MprisWatcherTest, FollowsChangesSeeksAndReadsThePositionAgainOnANewTrack) {
    ScriptedMprisPlayer player(bus.address());
    auto watcher = watch();
    // Atomic, because the observer may be called on a thread other than the test's.
    std::atomic<int> announcements = 0;
    auto observation =
        watcher->observe([&](const std::string&, const MprisPlayerSnapshot*) { ++announcements; });
    player.service.own("org.mpris.MediaPlayer2.scripted");
    // Asks the watcher anew on every call, so each condition looks at the latest state and not at
    // a snapshot taken earlier.
    const auto current = [&] { return watcher->player("org.mpris.MediaPlayer2.scripted"); };
    ASSERT_TRUE(until([&] { return current().has_value(); }));

    // Paused: the position stops where it was.
    player.status = "Paused";
    player.changed(properties({{"PlaybackStatus", g_variant_new_string("Paused")}}));
    // Paused, and the position the player gives on the change read back.
    ASSERT_TRUE(until([&] {
        return current()->playbackStatus == "Paused" &&
               current()->positionMicroseconds == player.position;
    }));
    const double pausedAt = *current()->positionAt(monotonicSeconds());
    // Long enough to show a position that still runs: at normal speed it would gain 0.3 s, and the
    // comparison below allows no such difference.
    g_usleep(300'000);
    EXPECT_DOUBLE_EQ(*current()->positionAt(monotonicSeconds()), pausedAt);

    // A seek is announced by the player.
    player.service.emit(objectPath, "org.mpris.MediaPlayer2.Player", "Seeked",
                        g_variant_new("(x)", gint64(100'000'000)));
    // The player's own position field is not set to 100 s, so this value has to come from the
    // signal.
    ASSERT_TRUE(until([&] { return current()->positionMicroseconds == 100'000'000; }));

    // A new track: its position is asked for, since players do not signal it.
    const int positionReads = player.service.calls["Position"];
    // Set before the change is announced: the watcher may ask as soon as it hears of the new
    // track, and must then be given the new value.
    player.position = 2'000'000;
    player.changed(properties({{"Metadata", metadata("/track/2", "Second", 90'000'000)}}));
    ASSERT_TRUE(until([&] {
        return current()->metadata.title == "Second" &&
               current()->positionMicroseconds == 2'000'000;
    }));
    EXPECT_GT(player.service.calls["Position"], positionReads);
    // One each for the arrival, the pause, the seek and the new track. More are allowed, as a
    // position that is read back may be announced too.
    EXPECT_GE(announcements.load(), 4);
}

TEST_F(MprisWatcherTest, APlayerThatAnswersZeroForItsPositionKeepsItsRunningPosition) {
    ScriptedMprisPlayer player(bus.address());
    player.service.own("org.mpris.MediaPlayer2.scripted");
    auto watcher = watch();
    const auto current = [&] { return watcher->player("org.mpris.MediaPlayer2.scripted"); };
    ASSERT_TRUE(until([&] { return current().has_value(); }));
    player.position = 0; // from now on, whatever the truth
    player.status = "Paused";
    const int positionReads = player.service.calls["Position"];
    player.changed(properties({{"PlaybackStatus", g_variant_new_string("Paused")}}));
    ASSERT_TRUE(until([&] { return player.service.calls["Position"] > positionReads; }));
    // The counter shows only that the question was asked. This gives the answer time to arrive and
    // be dealt with, so that a wrongly accepted zero would show below.
    pumpFor(0.2);
    // A zero taken at its word would give 0 here. The position reached before the pause has to
    // stay, about 30 s plus the short time it played.
    EXPECT_NEAR(*current()->positionAt(monotonicSeconds()), 30.0, 1.0);
}

TEST_F(MprisWatcherTest, APlayerThatGoesOrRestartsLeavesNothingBehind) {
    auto watcher = watch();
    std::vector<std::pair<std::string, bool>> told;
    // Guards the list, which the observer may fill on another thread while the test reads it.
    std::mutex toldMutex;
    auto observation =
        watcher->observe([&](const std::string& name, const MprisPlayerSnapshot* player) {
            std::lock_guard lock(toldMutex);
            // A null snapshot means the player has gone, which is kept as false; the pointer
            // itself is not stored, only whether there was one.
            told.emplace_back(name, player != nullptr);
        });
    const auto current = [&] { return watcher->player("org.mpris.MediaPlayer2.scripted"); };
    {
        auto first = std::make_unique<ScriptedMprisPlayer>(bus.address());
        first->service.own("org.mpris.MediaPlayer2.scripted");
        ASSERT_TRUE(until([&] { return current().has_value(); }));
        first.reset(); // its connection closes, as when it crashes
    }
    ASSERT_TRUE(until([&] { return !current().has_value(); }));
    EXPECT_TRUE(watcher->players().empty());
    // Observers hear of it just after the player leaves the list.
    EXPECT_TRUE(until([&] {
        std::lock_guard lock(toldMutex);
        return !told.empty() &&
               told.back() == std::make_pair(std::string("org.mpris.MediaPlayer2.scripted"), false);
    }));

    // The same name from a new process: read afresh, nothing of the old one kept.
    ScriptedMprisPlayer second(bus.address());
    // Title and status are set before the name is taken, so the watcher's first read already finds
    // them.
    second.title = "Restarted";
    second.status = "Stopped";
    second.service.own("org.mpris.MediaPlayer2.scripted");
    ASSERT_TRUE(until([&] { return current().has_value(); }));
    EXPECT_EQ(current()->metadata.title, "Restarted");
    EXPECT_EQ(current()->playbackStatus, "Stopped");
    // The first player was playing. Anything but 0 here would have been carried over from it, as
    // the second one has never played.
    EXPECT_EQ(current()->lastPlayingAt, 0);
    // Gives up the name while the connection stays open, the other way a player can leave besides
    // closing its connection.
    second.service.release("org.mpris.MediaPlayer2.scripted");
    ASSERT_TRUE(until([&] { return !current().has_value(); }));
}

TEST_F(MprisWatcherTest, CommandsReachThePlayerAndAreRefusedWhenItCannot) {
    ScriptedMprisPlayer player(bus.address());
    // The refusal of Next rests on this value. It has to happen without a call to the player,
    // whose Next counter is still 0 at the end.
    player.canGoNext = false;
    player.service.own("org.mpris.MediaPlayer2.scripted");
    auto watcher = watch();
    ASSERT_TRUE(
        until([&] { return watcher->player("org.mpris.MediaPlayer2.scripted").has_value(); }));

    // The calls wait for an answer, so the test's side runs on a thread meanwhile.
    std::atomic<bool> done = false;
    // Each result starts as the opposite of what is expected, so a call that never ran cannot pass
    // for a right answer.
    bool played = false, skipped = true, sought = false, unknown = true;
    std::thread caller([&] {
        played =
            watcher->send("org.mpris.MediaPlayer2.scripted", MprisWatcher::Command::PlayPause, 1);
        skipped = watcher->send("org.mpris.MediaPlayer2.scripted", MprisWatcher::Command::Next, 1);
        sought = watcher->seek("org.mpris.MediaPlayer2.scripted", 5'000'000, 1);
        unknown =
            watcher->send("org.mpris.MediaPlayer2.nobody", MprisWatcher::Command::PlayPause, 1);
        done = true;
    });
    EXPECT_TRUE(until([&] { return done.load(); }));
    // The join also makes the plain bools written by the caller readable here; while the thread
    // runs, only the atomic flag may be looked at.
    caller.join();
    EXPECT_TRUE(played);
    EXPECT_FALSE(skipped) << "CanGoNext is false";
    EXPECT_TRUE(sought);
    EXPECT_FALSE(unknown);
    EXPECT_EQ(player.service.calls["PlayPause"], 1);
    EXPECT_EQ(player.service.calls["Next"], 0);
    EXPECT_EQ(player.service.calls["Seek"], 1);
}

TEST_F(MprisWatcherTest, APlayerThatStopsAnsweringCostsEachCallOnlyItsTimeout) {
    // The player answers while its context runs, then never again.
    GMainContext* context = g_main_context_new();
    // GDBus delivers to the context that is the thread's default when a connection or object is
    // set up. The player made between push and pop therefore answers only while this context is
    // iterated, which lets the test silence it later.
    g_main_context_push_thread_default(context);
    auto player = std::make_unique<ScriptedMprisPlayer>(bus.address());
    g_main_context_pop_thread_default(context);
    player->service.own("org.mpris.MediaPlayer2.scripted");
    auto watcher = watch();
    const auto deadline = monotonicSeconds() + 10;
    // Runs the player's context by hand and sleeps 1 ms when nothing was ready, instead of
    // spinning. Once this loop ends nobody iterates the context, so the player keeps its name on
    // the bus but no longer answers.
    while (!watcher->player("org.mpris.MediaPlayer2.scripted") && monotonicSeconds() < deadline)
        g_main_context_iteration(context, FALSE) || (g_usleep(1000), true);
    ASSERT_TRUE(watcher->player("org.mpris.MediaPlayer2.scripted"));

    // Calling from the test's own thread is fine here, unlike in the command test: no answer is
    // wanted, so nothing needs to be pumped meanwhile.
    const double start = monotonicSeconds();
    EXPECT_FALSE(
        watcher->send("org.mpris.MediaPlayer2.scripted", MprisWatcher::Command::PlayPause, 0.22));
    const double took = monotonicSeconds() - start;
    // A little under the 0.22 s asked for, so that timer rounding cannot fail it. It shows that
    // the call really waited and was not refused at once.
    EXPECT_GE(took, 0.2);
    EXPECT_LT(took, 3.0) << "a liveness bound, not a speed target";
    // Reads never wait for it.
    const double readStart = monotonicSeconds();
    // Had each read waited even 0.22 s, a hundred of them would take 22 s and miss the bound of 3
    // s by far.
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(watcher->player("org.mpris.MediaPlayer2.scripted"));
    EXPECT_LT(monotonicSeconds() - readStart, 3.0);
    // The player is bound to this context, so it is destroyed first and the test's reference to
    // the context dropped after it.
    player.reset();
    g_main_context_unref(context);
}

// A load test: left out of the slow sanitizer runs by its suite name.
using MprisWatcherLoad = MprisWatcherTest;

// One player on one connection holds all ten thousand names, so the watcher has to list and read
// each name, while all the answers come from a single context.
TEST_F(MprisWatcherLoad, TenThousandPlayersAreAllRead) {
    ScriptedMprisPlayer player(bus.address());
    constexpr int count = 10'000;
    for (int i = 0; i < count; ++i)
        player.service.own(("org.mpris.MediaPlayer2.many.instance" + std::to_string(i)).c_str());
    auto watcher = watch();
    // Counted now and then: copying ten thousand players on every message would slow the
    // answers down.
    size_t seen = 0;
    double nextCount = 0;
    const auto counted = [&](size_t expected) {
        if (monotonicSeconds() >= nextCount) {
            seen = watcher->players().size();
            nextCount = monotonicSeconds() + 0.2;
        }
        // Between counts this compares the last one, which may be 0.2 s old. The first call always
        // counts, since the next count is due from time 0, and a stale 10,000 cannot satisfy the
        // later wait for 9,999.
        return seen == expected;
    };
    EXPECT_TRUE(until([&] { return counted(count); }, 100)) << seen;
    // And they go as they came.
    player.service.release("org.mpris.MediaPlayer2.many.instance0");
    EXPECT_TRUE(until([&] { return counted(count - 1); }, 20)) << seen;
}

// Metadata as players really send it, right and wrong.
struct MetadataCase {
    const char* name;
    const char* text; // GVariant text form
    // Fields a case leaves out keep their defaults, so an empty value here means that the entry
    // must be ignored and leave no trace.
    MprisMetadata expected;
};

TEST(MprisMetadata, ReadsWhatPlayersSendAndIgnoresWrongTypes) {
    // Lengths are taken from several types: the text '2500' gives 2500 and the double 2.5e6 gives
    // 2500000. A negative length or a word leaves the length unset, while 18446744073709551615,
    // which no int64 can hold, is capped at longestMicroseconds and not dropped. A lone string for
    // the artist becomes a list of one, and a value boxed twice is unwrapped down to its text.
    const std::vector<MetadataCase> cases{
        {"object path and list",
         "{'mpris:trackid': <objectpath '/com/spotify/track/abc'>, "
         "'xesam:title': <'Song'>, 'xesam:artist': <['A', 'B']>, "
         "'mpris:length': <int64 215000000>}",
         {.trackId = "/com/spotify/track/abc",
          .title = "Song",
          .artists = {"A", "B"},
          .lengthMicroseconds = 215000000}},
        {"string id, one artist, unsigned length",
         "{'mpris:trackid': <'spotify:track:abc'>, 'xesam:artist': <'Solo'>, "
         "'mpris:length': <uint64 1000>}",
         {.trackId = "spotify:track:abc", .artists = {"Solo"}, .lengthMicroseconds = 1000}},
        {"length as text", "{'mpris:length': <'2500'>}", {.lengthMicroseconds = 2500}},
        {"length as 32-bit", "{'mpris:length': <int32 7>}", {.lengthMicroseconds = 7}},
        {"length as a double", "{'mpris:length': <2.5e6>}", {.lengthMicroseconds = 2500000}},
        {"negative length", "{'mpris:length': <int64 -5>}", {}},
        {"length that is no number", "{'mpris:length': <'soon'>}", {}},
        {"huge unsigned length",
         "{'mpris:length': <uint64 18446744073709551615>}",
         {.lengthMicroseconds = platform::linux_impl::longestMicroseconds}},
        {"title that is a number", "{'xesam:title': <5>, 'xesam:artist': <[1, 2]>}", {}},
        {"boxed twice", "{'xesam:title': <<'Deep'>>}", {.title = "Deep"}},
        {"album artist and art",
         "{'xesam:albumArtist': <['Band']>, 'mpris:artUrl': "
         "<'file:///a.png'>, 'xesam:url': <'https://x/y'>}",
         {.albumArtists = {"Band"}, .url = "https://x/y", .artUrl = "file:///a.png"}},
        {"empty", "@a{sv} {}", {}},
    };
    for (const auto& test : cases) {
        GError* error = nullptr;
        // g_variant_parse returns a full reference, so the pointer takes it as it is. The variants
        // built by hand further down are floating and need g_variant_ref_sink first.
        VariantPtr dictionary(
            g_variant_parse(G_VARIANT_TYPE_VARDICT, test.text, nullptr, nullptr, &error));
        // Stops at a case whose text does not parse. The metadata parser accepts null and returns
        // empty metadata, which would pass for the right answer in the cases that expect nothing.
        ASSERT_TRUE(dictionary) << test.name << ": " << (error ? error->message : "");
        EXPECT_EQ(MprisMetadata::parse(dictionary.get()), test.expected) << test.name;
    }
    // Neither a variant of another type nor a null pointer is an error to the parser: both give
    // empty metadata.
    VariantPtr notADictionary(g_variant_ref_sink(g_variant_new_string("x")));
    EXPECT_EQ(MprisMetadata::parse(notADictionary.get()), MprisMetadata{});
    EXPECT_EQ(MprisMetadata::parse(nullptr), MprisMetadata{});
}

// A hostile player's metadata is cut to what the panel can use before it is kept: a title of a
// million characters, ten thousand long artists, an id and a URL of megabytes.
TEST(MprisMetadata, KeepsOnlyBoundedTextsAndLists) {
    std::string title;
    // Two-byte characters tell a limit in code points from one in bytes: cut by bytes, the title
    // would come out half as long as expected below.
    for (int i = 0; i < 500'000; ++i)
        title += "\u00e9"; // two bytes each
    const std::string artist(600, 'a');
    GVariantBuilder artists;
    g_variant_builder_init(&artists, G_VARIANT_TYPE_STRING_ARRAY);
    for (int i = 0; i < 10'000; ++i)
        g_variant_builder_add(&artists, "s", artist.c_str());
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&builder, "{sv}", "xesam:title", g_variant_new_string(title.c_str()));
    // Ending the inner builder gives a floating array, which the outer builder takes over, so it
    // is not released here.
    g_variant_builder_add(&builder, "{sv}", "xesam:artist", g_variant_builder_end(&artists));
    const std::string id = "/track/" + std::string(1'000'000, 'x');
    g_variant_builder_add(&builder, "{sv}", "mpris:trackid", g_variant_new_string(id.c_str()));
    const std::string url = "https://example.com/" + std::string(1'000'000, 'u');
    g_variant_builder_add(&builder, "{sv}", "mpris:artUrl", g_variant_new_string(url.c_str()));
    // A URL that fits, next to one that does not: dropping the long one must not take this one
    // with it.
    g_variant_builder_add(&builder, "{sv}", "xesam:url",
                          g_variant_new_string("https://example.com/fits"));
    VariantPtr dictionary(g_variant_ref_sink(g_variant_builder_end(&builder)));

    const auto metadata = MprisMetadata::parse(dictionary.get());
    EXPECT_EQ(metadata.title, title.substr(0, 2 * outside::textCodePoints));
    ASSERT_EQ(metadata.artists.size(), outside::listEntries);
    // The artist is plain ASCII, where one byte is one code point, so the size in bytes can be
    // compared with the limit directly.
    EXPECT_EQ(metadata.artists.front().size(), outside::textCodePoints);
    EXPECT_EQ(metadata.trackId, id.substr(0, outside::identifierCodePoints));
    EXPECT_EQ(metadata.artUrl, "") << "a cut URL would name something else";
    EXPECT_EQ(metadata.url, "https://example.com/fits");
}

TEST(MprisPlayerSnapshot, PositionRunsOnWhilePlayingAndStaysWithinTheTrack) {
    MprisPlayerSnapshot player;
    // No position has been read yet, so there is nothing to run on from, and the answer is no
    // value instead of 0.
    EXPECT_FALSE(player.positionAt(10).has_value());
    player.positionMicroseconds = 30'000'000;
    player.positionObservedAt = 100;
    player.playbackStatus = "Paused";
    EXPECT_DOUBLE_EQ(*player.positionAt(110), 30);
    player.playbackStatus = "Playing";
    // The reading was 30 s at time 100, and 10 s have passed since: 30 + 10 × 1 = 40. At rate 2
    // below, the same 10 s count double and give 50.
    EXPECT_DOUBLE_EQ(*player.positionAt(110), 40);
    player.rate = 2;
    EXPECT_DOUBLE_EQ(*player.positionAt(110), 50);
    player.metadata.lengthMicroseconds = 45'000'000;
    // The running position would be 50 s, beyond the end of a 45 s track, so it stops at 45.
    EXPECT_DOUBLE_EQ(*player.positionAt(110), 45);
    EXPECT_DOUBLE_EQ(*player.positionAt(90), 30) << "a time before the reading adds nothing";
}

// Properties as a player sends them: each value given as a GVariant, taken over.
VariantPtr properties(std::initializer_list<std::pair<const char*, GVariant*>> entries) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
    for (const auto& [key, value] : entries)
        g_variant_builder_add(&builder, "{sv}", key, value);
    // The finished dictionary is floating. Sinking it gives the pointer the one reference that it
    // later releases.
    return VariantPtr(g_variant_ref_sink(g_variant_builder_end(&builder)));
}

// Numbers at and beyond every boundary, from a player that starts playing at a position with a
// rate and then pauses 1000 s later (which carries the running position over the change). Each
// must end as a defined, bounded reading; none may be converted out of range.
TEST(MprisPlayerSnapshot, NumbersFromPlayersStayDefinedAndBounded) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr std::int64_t longest = platform::linux_impl::longestMicroseconds;
    struct Case {
        const char* name;
        // Functions and not values, so that each GVariant is made when it is needed and handed to
        // exactly one builder. An empty length function leaves the length out of the metadata.
        std::function<GVariant*()> position, rate, length;
        std::optional<std::int64_t> pausedAt; // µs, after 1000 s of playing
        // The rate expected to be kept, which differs from the one sent where that is not finite
        // or is too large.
        double rate_;
        std::optional<std::int64_t> lengthMicroseconds;
    };
    // The three helpers bear GVariant's type letters: x for int64, t for uint64 and d for double.
    const auto x = [](gint64 value) { return [value] { return g_variant_new_int64(value); }; };
    const auto t = [](guint64 value) { return [value] { return g_variant_new_uint64(value); }; };
    const auto d = [](double value) { return [value] { return g_variant_new_double(value); }; };
    // A rate that is NaN or infinite is replaced by 1, so 5 µs plus 1000 s gives 1'000'000'005. A
    // rate of 1e300 is cut to 1000, so 1000 s of playing from 0 give 1'000'000'000'000. A length
    // of 0 does not hold the position back, but one of 30 s stops the same run at 30'000'000. A
    // negative position is not kept at all, and sums too large for the range end at
    // longestMicroseconds.
    const Case cases[] = {
        {"zero", x(0), d(1), d(0), 1'000'000'000, 1, 0},
        {"negative zero rate and length", x(5), d(-0.0), d(-0.0), 5, 0, 0},
        {"NaN rate and length", x(5), d(nan), d(nan), 1'000'000'005, 1, std::nullopt},
        {"infinite rate and length", x(5), d(inf), d(inf), 1'000'000'005, 1, std::nullopt},
        {"minus infinity rate", x(5), d(-inf), x(-1), 1'000'000'005, 1, std::nullopt},
        {"negative position and length", x(-1), d(1), x(-7), std::nullopt, 1, std::nullopt},
        {"largest int64 position, no length", x(INT64_MAX), d(1), nullptr, longest, 1,
         std::nullopt},
        {"largest uint64 position", t(UINT64_MAX), d(1), t(UINT64_MAX), longest, 1, longest},
        {"rate 1e300 without a length", x(INT64_MAX), d(1e300), nullptr, longest,
         platform::linux_impl::fastestRate, std::nullopt},
        {"rate 1e300 from the start", x(0), d(1e300), nullptr, 1'000'000'000'000, 1000,
         std::nullopt},
        {"rate 0", x(5), d(0), d(1e306), 5, 0, longest},
        {"length 1e306 stops the running position", x(0), d(2), d(1e306), 2'000'000'000, 2,
         longest},
        {"length shorter than the run", x(0), d(1), x(30'000'000), 30'000'000, 1, 30'000'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MprisPlayerSnapshot player;
        GVariantBuilder metadata;
        g_variant_builder_init(&metadata, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&metadata, "{sv}", "mpris:trackid",
                              g_variant_new_object_path("/t/1"));
        if (c.length)
            g_variant_builder_add(&metadata, "{sv}", "mpris:length", c.length());
        const auto playing = properties({{"PlaybackStatus", g_variant_new_string("Playing")},
                                         {"Metadata", g_variant_builder_end(&metadata)},
                                         {"Rate", c.rate()},
                                         {"Position", c.position()}});
        // The time is an argument, so 1000 s of playing pass between the two calls, from 100 to
        // 1100, without any waiting.
        player.applyProperties(playing.get(), 100);
        EXPECT_EQ(player.metadata.lengthMicroseconds, c.lengthMicroseconds);
        EXPECT_EQ(player.rate, c.rate_);
        // Only the status changes, so rate and length must survive from the first call, and the
        // position has to be carried up to 1100 as still playing before the pause holds it. The
        // temporary dictionary lives until the call returns.
        player.applyProperties(
            properties({{"PlaybackStatus", g_variant_new_string("Paused")}}).get(), 1100);
        EXPECT_EQ(player.positionMicroseconds, c.pausedAt);
        // Skipped where no position was kept, as for the negative one. Elsewhere a much later time
        // must still give a finite number that is not below 0.
        if (const auto seconds = player.positionAt(5000)) {
            EXPECT_TRUE(std::isfinite(*seconds));
            EXPECT_GE(*seconds, 0);
        }
    }
}

TEST(MprisPlayerSnapshot, SecondsBecomeMicrosecondsWithinTheRange) {
    using platform::linux_impl::longestMicroseconds;
    using platform::linux_impl::microsecondsFromSeconds;
    // NaN and anything below zero become 0, and what is too large becomes longestMicroseconds.
    // 9.223372036854775807e12 s is about 2^63 µs, just where int64 ends. The range has to be
    // settled before the conversion, because casting a double that does not fit is undefined in
    // C++.
    const std::pair<double, std::int64_t> cases[] = {
        {0.0, 0},
        {-0.0, 0},
        {-1, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::infinity(), longestMicroseconds},
        {-std::numeric_limits<double>::infinity(), 0},
        {1.5, 1'500'000},
        {9.223372036854775807e12, longestMicroseconds},
        {1e306, longestMicroseconds},
    };
    for (const auto& [seconds, microseconds] : cases)
        EXPECT_EQ(microsecondsFromSeconds(seconds), microseconds) << seconds;
}

} // namespace

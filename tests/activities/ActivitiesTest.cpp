/*
 * Checks the activity store against in-memory defaults and a fake clock advanced by hand, so
 * timers run out without waiting. The tests change the list through the store's calls, or fill it
 * directly where a case cannot be reached that way, then compare the items in memory with the JSON
 * saved under "liveActivities". Several also compare the number of writes, to show that a refused
 * or ineffective call saves nothing. A restart is imitated by a second store built on the same
 * defaults.
 */
#include "activities/Activities.h"

#include "platform/fake/FakePlatform.h"
#include "tests/support/Repeated.h"

#include <gtest/gtest.h>
#include <regex>

namespace {

using platform::Seconds;
using testing_support::repeated;

class ActivityStore : public ::testing::Test {
protected:
    platform::WallTime now() { return fake.clock.now(); }
    // Gives JSON null when nothing has been saved yet.
    nlohmann::json stored() { return fake.defaults.value("liveActivities").value_or(nullptr); }
    std::vector<std::string> ids() {
        std::vector<std::string> list;
        for (const LiveActivity& activity : store.items)
            list.push_back(activity.id);
        return list;
    }

    platform::fake::FakePlatform fake;
    // Holds a pointer to the defaults inside fake, so it must be declared after fake: it is then
    // built later and destroyed earlier.
    Activities store{&fake.defaults};
};

} // namespace

TEST_F(ActivityStore, StartTimerAddsRunningTimerAtFrontAndSaves) {
    ASSERT_TRUE(store.startTimer("Tea", 90));
    ASSERT_TRUE(store.startTimer("Eggs", 420));

    ASSERT_EQ(store.items.size(), 2u);
    const LiveActivity& newest = store.items.front();
    EXPECT_TRUE(
        std::regex_match(newest.id, std::regex("[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}")))
        << newest.id;
    EXPECT_NE(newest.id, store.items[1].id);
    EXPECT_EQ(newest.title, "Eggs");
    EXPECT_EQ(newest.detail, "");
    EXPECT_EQ(newest.symbol, "timer");
    EXPECT_EQ(newest.duration, 420.0);
    // Exact equality works because the fake clock is not advanced between starting the timer and
    // this check.
    EXPECT_EQ(newest.deadline, now() + Seconds(420));
    EXPECT_FALSE(newest.progress);
    EXPECT_FALSE(newest.pausedRemaining);

    // Comparing the whole array checks the order and the number of the saved items as well as
    // their contents.
    nlohmann::json expected = nlohmann::json::array();
    for (const LiveActivity& activity : store.items)
        expected.push_back(activity.toJSON());
    EXPECT_EQ(stored(), expected);
}

// Both limits belong to the range: 1 and 86400 are accepted, 0.999 and 86400.5 are not. NaN needs
// its own case because every ordering comparison with it is false, so a test for too small or too
// large would let it through.
TEST_F(ActivityStore, StartTimerRefusesLengthsOutsideOneSecondToOneDay) {
    constexpr double infinity = std::numeric_limits<double>::infinity();
    for (double seconds :
         {0.0, 0.5, 0.999, -1.0, 86400.5, 86401.0, infinity, -infinity, std::nan("")})
        EXPECT_FALSE(store.startTimer("Tea", seconds)) << seconds;
    EXPECT_TRUE(store.items.empty());
    // A refusal must not touch the defaults, not even to save an unchanged list.
    EXPECT_EQ(fake.defaults.writes(), 0);

    EXPECT_TRUE(store.startTimer("Short", 1));
    EXPECT_TRUE(store.startTimer("Long", 86400));
}

// Trimming covers Unicode spaces at the ends but keeps one inside the title, and a title with
// nothing left becomes "Timer". In the emoji case 69 letters and the emoji make 70 characters, so
// the b goes and the four-byte emoji stays whole.
TEST_F(ActivityStore, TimerTitlesAreTrimmedAndCutToSeventyCharacters) {
    struct Case {
        std::string title;
        std::string expected;
    } cases[] = {
        {"  Tea \n", "Tea"},
        {"\t\r\nTea\u00a0time\u3000\u2028", "Tea\u00a0time"},
        {"", "Timer"},
        {" \n\t\u2003", "Timer"},
        {repeated("a", 80), repeated("a", 70)},
        // Characters, not bytes: 71 two-byte letters keep 70 whole letters.
        {repeated("\u00e9", 71), repeated("\u00e9", 70)},
        {repeated("a", 69) + "\U0001F600b", repeated("a", 69) + "\U0001F600"},
        // Cut after trimming, so leading spaces do not use up the limit.
        {"   " + repeated("b", 70) + "   ", repeated("b", 70)},
        // Bytes that are not UTF-8 cannot be stored as text; each becomes U+FFFD.
        {"Tea\xff", "Tea\uFFFD"},
    };
    // The timers pile up in one store; the nine cases stay below its limit of thirty activities.
    for (const Case& c : cases) {
        ASSERT_TRUE(store.startTimer(c.title, 60));
        EXPECT_EQ(store.items.front().title, c.expected);
    }
}

TEST_F(ActivityStore, RefusesNewTimerWhenThirtyActivitiesExist) {
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(store.startTimer("Timer", 60));
    // Taken after the thirty successful starts, so that any write by the refused one shows up.
    int writes = fake.defaults.writes();
    EXPECT_FALSE(store.startTimer("One more", 60));
    EXPECT_EQ(store.items.size(), 30u);
    EXPECT_EQ(fake.defaults.writes(), writes);
}

TEST_F(ActivityStore, PauseThenResumeKeepsTheTimeLeft) {
    ASSERT_TRUE(store.startTimer("Tea", 300));
    std::string id = store.items.front().id;

    // 300 - 174.8 leaves 125.2 seconds. The subtitle rounds up to 126, hence 2:06 and not 2:05.
    fake.clock.advance(174.8);
    store.pauseOrResume(id);
    EXPECT_FALSE(store.items.front().deadline);
    EXPECT_NEAR(*store.items.front().pausedRemaining, 125.2, 1e-6);
    EXPECT_EQ(store.items.front().subtitle(), "2:06 remaining \u00b7 Paused");
    // The pause must have been saved too, and the saved item must decode to an equal one.
    EXPECT_EQ(LiveActivity::fromJSON(stored()[0]), store.items.front());

    // Time spent paused does not count: the new deadline is 125.2 seconds after the moment of
    // resuming, however long the pause was.
    fake.clock.advance(1000);
    store.pauseOrResume(id);
    EXPECT_FALSE(store.items.front().pausedRemaining);
    ASSERT_TRUE(store.items.front().deadline);
    EXPECT_NEAR((*store.items.front().deadline - now()).count(), 125.2, 1e-6);
    EXPECT_EQ(LiveActivity::fromJSON(stored()[0]), store.items.front());
}

TEST_F(ActivityStore, PauseLeavesFinishedUnknownAndExternalActivitiesAlone) {
    ASSERT_TRUE(store.startTimer("Tea", 60));
    // Added straight to the list, so it is not saved by this line. It has neither a deadline nor a
    // paused time, leaving nothing to pause or resume.
    store.items.push_back(
        LiveActivity{.id = "external.a", .title = "Build", .symbol = "bolt.horizontal.circle"});
    // The clock stands exactly on the deadline, which already counts as finished.
    fake.clock.advance(60);
    LiveActivity finished = store.items.front();
    int writes = fake.defaults.writes();

    store.pauseOrResume(finished.id);
    store.pauseOrResume("external.a");
    store.pauseOrResume("no-such-id");

    EXPECT_EQ(store.items.front(), finished);
    EXPECT_EQ(fake.defaults.writes(), writes);
}

// The list is assigned directly to get two items with one id; the second must keep its deadline.
TEST_F(ActivityStore, PauseActsOnFirstActivityWithTheId) {
    store.items = {
        LiveActivity{.id = "same",
                     .title = "A",
                     .symbol = "timer",
                     .duration = 60.0,
                     .deadline = now() + Seconds(30)},
        LiveActivity{.id = "same",
                     .title = "B",
                     .symbol = "timer",
                     .duration = 60.0,
                     .deadline = now() + Seconds(40)},
    };
    store.pauseOrResume("same");
    EXPECT_TRUE(store.items[0].pausedRemaining);
    EXPECT_TRUE(store.items[1].deadline);
}

// New timers go to the front, so the list reads Shorter, Short, Long, and the announcements follow
// that order.
TEST_F(ActivityStore, NewlyFinishedAnnouncesEachTimerOnceInListOrder) {
    ASSERT_TRUE(store.startTimer("Long", 120));
    ASSERT_TRUE(store.startTimer("Short", 30));
    ASSERT_TRUE(store.startTimer("Shorter", 10));
    EXPECT_TRUE(store.newlyFinished().empty());

    // Shorter is 20 seconds overdue and Short is exactly at its deadline; both are reported in the
    // same call.
    fake.clock.advance(30);
    auto first = store.newlyFinished();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].title, "Shorter");
    EXPECT_EQ(first[1].title, "Short");
    EXPECT_TRUE(store.newlyFinished().empty());

    // 30 + 90 reaches Long's 120 seconds. The two reported before stay in the list but are not
    // returned again.
    fake.clock.advance(90);
    auto second = store.newlyFinished();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].title, "Long");
    EXPECT_EQ(store.items.size(), 3u) << "finished timers stay until dismissed";
}

TEST_F(ActivityStore, DismissRemovesEveryCopyKeepsOrderAndMakesTheIdAnnounceableAgain) {
    auto timer = [&](std::string id) {
        return LiveActivity{.id = id,
                            .title = id,
                            .symbol = "timer",
                            .duration = 10.0,
                            .deadline = now() + Seconds(10)};
    };
    store.items = {timer("a"), timer("gone"), timer("b"), timer("gone"), timer("c")};
    fake.clock.advance(10);
    // Five timers are due, but two share the id "gone", and one announcement covers both.
    EXPECT_EQ(store.newlyFinished().size(), 4u) << "an id is announced once";

    store.dismiss("gone");
    EXPECT_EQ(ids(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(stored().size(), 3u);
    // Dismissing must forget the id here as well, or a later timer with the same id would stay
    // silent. Ids of items still listed are kept.
    EXPECT_FALSE(store.announced.contains("gone"));
    EXPECT_TRUE(store.announced.contains("a"));

    // A finished timer that comes back under the same id is announced again.
    store.items.push_back(LiveActivity{.id = "gone",
                                       .title = "again",
                                       .symbol = "timer",
                                       .duration = 5.0,
                                       .deadline = now() - Seconds(1)});
    // a, b and c are finished too but already announced, so the returned timer comes alone.
    auto finished = store.newlyFinished();
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].title, "again");
}

TEST_F(ActivityStore, RestartRestoresItemsAndDoesNotReannounceFinishedTimers) {
    ASSERT_TRUE(store.startTimer("Long", 600));
    ASSERT_TRUE(store.startTimer("Short", 60));
    ASSERT_TRUE(store.updateFromURL("mirelight://update?id=a&title=Build&progress=0.5") ==
                std::nullopt);
    // The newest item comes first, giving Build, Short, Long; index 2 is Long, paused with its 600
    // seconds left.
    store.pauseOrResume(store.items[2].id);
    auto before = store.items;

    // The program is not running while the short timer runs out.
    fake.clock.advance(120);
    Activities restarted(&fake.defaults);

    // Passing time changes no stored field: a running timer keeps its deadline and a paused one
    // its time left, so the lists are equal even though Short has run out.
    EXPECT_EQ(restarted.items, before);
    EXPECT_TRUE(restarted.items[1].finished());
    // Loading fills the announced set with timers that are finished by then. Build and the paused
    // Long are not in it.
    EXPECT_EQ(restarted.announced, std::set<std::string>{before[1].id});
    EXPECT_TRUE(restarted.newlyFinished().empty());
}

TEST_F(ActivityStore, RunningTimerFinishingAfterRestartIsAnnounced) {
    ASSERT_TRUE(store.startTimer("Tea", 60));
    // Loaded while Tea still runs, so its id is not marked as announced and the finish 60 seconds
    // later is reported.
    Activities restarted(&fake.defaults);
    EXPECT_TRUE(restarted.announced.empty());
    fake.clock.advance(60);
    EXPECT_EQ(restarted.newlyFinished().size(), 1u);
}

TEST_F(ActivityStore, UndecodableStoredDataLeavesStoreEmptyAndUntouched) {
    // One bad item rejects the whole list: in the third case the first item is complete, but the
    // second lacks detail and symbol, and nothing is loaded. A wrong type, such as a duration
    // given as text, has the same effect.
    const char* cases[] = {
        R"({"id":"a","title":"t","detail":"","symbol":"timer"})",
        R"("not a list")",
        R"([{"id":"a","title":"t","detail":"","symbol":"timer"}, {"id":"b","title":"t"}])",
        R"([{"id":"a","title":"t","detail":"","symbol":"timer","duration":"60"}])",
        R"([null])",
    };
    for (const char* json : cases) {
        platform::fake::MemoryDefaults defaults;
        defaults.setValue("liveActivities", nlohmann::json::parse(json));
        Activities loaded(&defaults);
        EXPECT_TRUE(loaded.items.empty()) << json;
        EXPECT_TRUE(loaded.announced.empty()) << json;
        // The one write is the setValue above; the store must not replace data it could not decode
        // with an empty list.
        EXPECT_EQ(defaults.writes(), 1) << json;
    }
}

TEST_F(ActivityStore, WithoutDefaultsGivenUsesTheInstalledOnes) {
    // Built without a pointer, it saves to the fake platform's defaults, the same ones stored()
    // reads.
    Activities installed;
    ASSERT_TRUE(installed.startTimer("Tea", 60));
    EXPECT_EQ(stored().size(), 1u);
}

TEST_F(ActivityStore, SaveKeepsLastGoodListWhenAnItemCannotBeWritten) {
    ASSERT_TRUE(store.startTimer("Tea", 60));
    nlohmann::json good = stored();
    // A lone 0xC3 starts a two-byte UTF-8 sequence that never ends. Adding the item directly
    // bypasses startTimer, which would have replaced the byte.
    store.items.push_back(LiveActivity{.id = "bad", .title = "\xc3", .symbol = "timer"});
    // No item has this id, so the bad item is still in the list when the saved copy is compared.
    store.dismiss("not-there");
    EXPECT_EQ(stored(), good);
    // The stored list stays readable.
    EXPECT_EQ(stored().dump(), good.dump());
}

/*
 * Drives an Activities store through its URL entry point and checks the returned message, the list
 * and the stored copy. Timer URLs start countdowns, update URLs create or replace external
 * records, and end URLs remove them. New items go to the front of the list, while an updated
 * record keeps its place. A nullopt result is ambiguous: refused URLs give it, but so do updates
 * that succeed without an alert. The tests therefore look at the list, and for refusals also at
 * the write count, rather than trust the return value alone.
 */
#include "activities/Activities.h"
#include "platform/fake/FakePlatform.h"
#include "tests/support/Repeated.h"

#include <gtest/gtest.h>

namespace {

using platform::Seconds;
using testing_support::repeated;

// Gives each test a fresh fake platform and an empty store, so list sizes and positions can be
// stated as absolute numbers.
class ActivityURLs : public ::testing::Test {
protected:
    std::optional<std::string> open(const std::string& url) { return store.updateFromURL(url); }
    // A URL that must be turned away without touching the list or the defaults.
    void expectRejected(const std::string& url) {
        // A copy, not a reference: the store changes its own list in place, so a reference would
        // compare the list with itself.
        auto before = store.items;
        // The counter catches a refused URL that writes an unchanged list back, which comparing
        // the items alone would miss.
        int writes = fake.defaults.writes();
        EXPECT_EQ(open(url), std::nullopt) << url;
        EXPECT_EQ(store.items, before) << url;
        EXPECT_EQ(fake.defaults.writes(), writes) << url;
    }
    // The pointer leads into store.items, so use it before the next URL or timer changes the list.
    // An id that is not in the list gives nullptr.
    const LiveActivity* find(const std::string& id) {
        for (const LiveActivity& activity : store.items)
            if (activity.id == id)
                return &activity;
        return nullptr;
    }

    // Must stay declared before the store, which is given the address of its defaults. Members are
    // built in this order and destroyed in reverse, so the defaults outlive the store.
    platform::fake::FakePlatform fake;
    Activities store{&fake.defaults};
};

} // namespace

TEST_F(ActivityURLs, TimerURLStartsATimer) {
    struct Case {
        std::string url;
        std::string title;
        double seconds;
    } cases[] = {
        {"mirelight://timer?seconds=90&title=%20%20Tea%20%20", "Tea", 90},
        {"mirelight://timer?seconds=90", "Timer", 90},
        {"mirelight://timer?title=&seconds=1", "Timer", 1},
        {"mirelight://timer?seconds=86400&title=Day", "Day", 86400},
        {"mirelight://timer?seconds=1e2&title=Sci", "Sci", 100},
        {"mirelight://timer?seconds=+75.5&title=Plus", "Plus", 75.5},
        {"mirelight://timer/?seconds=90&title=Slash", "Slash", 90},
        // Only percent-escapes are decoded; "+" is a plus sign.
        {"mirelight://timer?seconds=90&title=Tea+time", "Tea+time", 90},
        // The first item of a name wins.
        {"mirelight://timer?seconds=90&seconds=abc&title=First&title=Second", "First", 90},
        // A title that does not decode to UTF-8 counts as missing.
        {"mirelight://timer?seconds=90&title=%FF%FE", "Timer", 90},
        {"mirelight://timer?seconds=90&title=" + repeated("%C3%A9", 75), repeated("\u00e9", 70),
         90},
    };
    // The timers pile up across the cases, eleven by the end, which stays under the limit of 30
    // items. Each check therefore compares with the count just before the call.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        size_t count = store.items.size();
        EXPECT_EQ(open(c.url), "Timer started");
        ASSERT_EQ(store.items.size(), count + 1);
        const LiveActivity& timer = store.items.front();
        EXPECT_EQ(timer.title, c.title);
        EXPECT_EQ(timer.duration, c.seconds);
        // Exact equality works because nothing advances the fake clock between the call and this
        // check.
        EXPECT_EQ(timer.deadline, fake.clock.now() + Seconds(c.seconds));
    }
}

// The limits are inclusive: 1 and 86400 pass in the test above, while 0.5 and 86401 fail here. The
// whole decoded value must be a plain decimal number, so "90%20" fails for its trailing space,
// "9%0A" for its line feed and "0x5A" for being hexadecimal. One leading plus is fine, but "+-90"
// and "++90" are not.
TEST_F(ActivityURLs, TimerURLWithBadSecondsIsRejected) {
    for (const char* seconds :
         {"0.5", "0", "86401", "-90", "inf", "infinity", "-inf", "nan", "abc", "90abc", "90%20",
          "%2090", "", "0x5A", "+-90", "++90", "1,5", "9%0A"})
        expectRejected(std::string("mirelight://timer?title=Tea&seconds=") + seconds);
    expectRejected("mirelight://timer?title=Tea");
    // An item without a value counts as missing, even when a later one has a value.
    expectRejected("mirelight://timer?seconds&seconds=90");
    // The first item of a name decides even when it is unusable; a good later value does not
    // rescue the URL.
    expectRejected("mirelight://timer?seconds=abc&seconds=90");
}

// Scheme and host are matched by exact letter case. A raw space or a broken escape such as "%zz"
// refuses the whole URL, even when it sits in the title and the seconds are good.
TEST_F(ActivityURLs, OnlyWellFormedMirelightURLsAreAccepted) {
    for (const char* url :
         {"MIRELIGHT://timer?seconds=90", "Mirelight://timer?seconds=90", "http://timer?seconds=90",
          "mirelight:timer?seconds=90", "mirelight://Timer?seconds=90",
          "mirelight://TIMER?seconds=90", "mirelight://timer?seconds=90&title=Tea time",
          "mirelight://timer?seconds=90&title=%zz", "timer?seconds=90", "", "mirelight://",
          "mirelight://update?id=a b&title=x"})
        expectRejected(url);
    // The length is given because the literal holds a NUL: 28 characters up to "90", the NUL, then
    // 8 more make 37. Without it the string would end at the NUL and become a valid 90-second
    // timer URL.
    std::string withNul("mirelight://timer?seconds=90\0&title=x", 37);
    expectRejected(withNul);
}

TEST_F(ActivityURLs, UpdateCreatesExternalActivityAtFront) {
    // With a timer already in the list, being at the front shows that the new record was put there
    // and not appended.
    ASSERT_TRUE(store.startTimer("Tea", 60));
    EXPECT_EQ(open("mirelight://update?id=build-42&title=Compiling&progress=0.42&detail=Step%203%"
                   "20of%207"),
              std::nullopt);
    ASSERT_EQ(store.items.size(), 2u);
    // Compares the whole record, so the fields not named here, such as the duration and deadline,
    // must be unset. The id from the URL is stored with "external." before it.
    EXPECT_EQ(store.items.front(), (LiveActivity{.id = "external.build-42",
                                                 .title = "Compiling",
                                                 .detail = "Step 3 of 7",
                                                 .symbol = "bolt.horizontal.circle",
                                                 .progress = 0.42}));
    // The saved list has the same order as the one in memory, so its first entry is the front
    // item.
    EXPECT_EQ(fake.defaults.value("liveActivities")->at(0), store.items.front().toJSON());
}

// Finite values are clamped to 0…1, so 1.7 becomes 1.0, but "inf" is dropped and not clamped to 1.
// Coming right after a case that stored 1.0, it also shows that an unusable value clears the old
// progress.
TEST_F(ActivityURLs, UpdateProgressIsClampedOrAbsent) {
    struct Case {
        const char* progress;
        std::optional<double> expected;
    } cases[] = {
        {"0.5", 0.5},
        {"1.7", 1.0},
        {"-0.3", 0.0},
        {"1e-1", 0.1},
        {"1", 1.0},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"-inf", std::nullopt},
        {"abc", std::nullopt},
        {"0.5x", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        open(std::string("mirelight://update?id=p&title=P&progress=") + c.progress);
        // Each case reuses the id "p", so the one record is updated over and over and the list
        // never grows.
        ASSERT_EQ(store.items.size(), 1u);
        EXPECT_EQ(store.items.front().progress, c.expected) << c.progress;
    }
}

// An update replaces the record and does not merge into it: progress and detail left out of the
// second URL for "a" are cleared, not carried over.
TEST_F(ActivityURLs, UpdateWithoutProgressClearsItAndKeepsPlace) {
    open("mirelight://update?id=a&title=First&progress=0.3&detail=Working");
    open("mirelight://update?id=b&title=Second");
    ASSERT_TRUE(store.startTimer("Tea", 60));

    open("mirelight://update?id=a&title=First%20again");
    ASSERT_EQ(store.items.size(), 3u);
    // Each new item went to the front, so the order is timer, "b", "a". The updated record is
    // still last, at index 2.
    const LiveActivity& updated = store.items[2];
    EXPECT_EQ(updated.id, "external.a");
    EXPECT_EQ(updated.title, "First again");
    EXPECT_FALSE(updated.progress);
    EXPECT_EQ(updated.detail, "");
    EXPECT_EQ(store.items[1].id, "external.b");
}

// Unlike a timer, an external activity has no default title, so a missing, empty or undecodable
// one refuses the update. "%C3" is the first byte of a two-byte UTF-8 character with nothing after
// it.
TEST_F(ActivityURLs, UpdateNeedsATitleAndCutsTitleAndDetailByCharacters) {
    expectRejected("mirelight://update?id=a");
    expectRejected("mirelight://update?id=a&title=");
    expectRejected("mirelight://update?id=a&title");
    expectRejected("mirelight://update?id=a&title=%C3");

    // Not trimmed: the spaces count.
    open("mirelight://update?id=a&title=%20" + repeated("x", 80) +
         "&detail=" + repeated("%E2%82%AC", 150));
    // The title has 81 characters, one space and 80 letters, and is cut to 70, which leaves 69
    // letters. The detail is cut to 140 euro signs, which is 420 bytes, so the limit counts
    // characters and never splits one.
    const LiveActivity* activity = find("external.a");
    ASSERT_TRUE(activity);
    EXPECT_EQ(activity->title, " " + repeated("x", 69));
    EXPECT_EQ(activity->detail, repeated("\u20ac", 140));
}

TEST_F(ActivityURLs, AlertOfExactlyOneReturnsTheCutTitle) {
    std::string longTitle = repeated("T", 75);
    EXPECT_EQ(open("mirelight://update?id=a&alert=1&title=" + longTitle), repeated("T", 70));
    // The decoded value must be exactly "1": "%201" becomes a space and a 1, and does not count.
    for (const char* alert : {"0", "true", "01", "%201", "", "yes"}) {
        EXPECT_EQ(open(std::string("mirelight://update?id=a&title=Hi&alert=") + alert),
                  std::nullopt)
            << alert;
        // Without an alert the update still takes effect; only the message is withheld.
        EXPECT_EQ(find("external.a")->title, "Hi");
    }
    EXPECT_EQ(open("mirelight://update?id=a&title=Hi&alert"), std::nullopt);
}

// The limit of 80 applies to the id in the URL, before the "external." prefix makes the stored id
// longer.
TEST_F(ActivityURLs, ExternalIdsAreOneToEightyPlainASCIICharacters) {
    std::string eighty = repeated("a", 80);
    EXPECT_EQ(open("mirelight://update?title=T&id=" + eighty), std::nullopt);
    EXPECT_TRUE(find("external." + eighty));
    EXPECT_EQ(open("mirelight://update?title=T&id=Az09-_."), std::nullopt);
    EXPECT_TRUE(find("external.Az09-_."));
    ASSERT_EQ(store.items.size(), 2u);

    // Ids are checked after decoding, so "a%2Fb" fails just like "a/b", and an escaped NUL or
    // zero-width space is caught too. End URLs follow the same rule and refuse a malformed id,
    // although they accept a well-formed one that is not in the list.
    for (std::string id : {repeated("a", 81), std::string("a%20b"), std::string("caf%C3%A9"),
                           std::string(""), std::string("a/b"), std::string("a%2Fb"),
                           std::string("a+b"), std::string("a%00b"), std::string("%E2%80%8Ba")})
        for (const char* host : {"update", "end"})
            expectRejected(std::string("mirelight://") + host + "?title=T&id=" + id);
    expectRejected("mirelight://update?title=T");
    expectRejected("mirelight://end");
}

TEST_F(ActivityURLs, EndRemovesTheActivityAndAlwaysSaysSo) {
    open("mirelight://update?id=a&title=A");
    open("mirelight://update?id=b&title=B");
    EXPECT_EQ(open("mirelight://end?id=a"), "Activity ended");
    ASSERT_EQ(store.items.size(), 1u);
    EXPECT_EQ(store.items.front().id, "external.b");
    EXPECT_EQ(fake.defaults.value("liveActivities")->size(), 1u);

    EXPECT_EQ(open("mirelight://end?id=never-seen"), "Activity ended");
    EXPECT_EQ(store.items.size(), 1u);
}

// The URL carries the id the timer really has in the list. The answer is the usual one, yet the
// timer must remain.
TEST_F(ActivityURLs, EndNeverRemovesATimer) {
    ASSERT_TRUE(store.startTimer("Tea", 60));
    EXPECT_EQ(open("mirelight://end?id=" + store.items.front().id), "Activity ended");
    EXPECT_EQ(store.items.size(), 1u);
}

TEST_F(ActivityURLs, UnknownHostsChangeNothing) {
    // Puts a record with id "a" in place, so that a host wrongly taken for update or end would
    // visibly change or remove it.
    open("mirelight://update?id=a&title=A");
    for (const char* url : {"mirelight://pause?id=a", "mirelight://remove?id=a&title=A",
                            "mirelight://?id=a&title=A", "mirelight:///update?id=a&title=B"})
        expectRejected(url);
}

TEST_F(ActivityURLs, FullListRefusesNewItemsButStillUpdatesExistingExternal) {
    open("mirelight://update?id=kept&title=Old&progress=0.1");
    // Together with the external record these fill the list to its limit of 30. Timers with the
    // same title and length stay separate items, and "kept" is pushed to the back.
    for (int i = 0; i < 29; ++i)
        ASSERT_TRUE(store.startTimer("Timer", 600));
    ASSERT_EQ(store.items.size(), 30u);

    expectRejected("mirelight://timer?seconds=90");
    expectRejected("mirelight://update?id=new&title=New");

    // An update of a listed id needs no new slot, so the full list does not stop it, and the
    // record stays at the back.
    EXPECT_EQ(open("mirelight://update?id=kept&title=New%20title&alert=1"), "New title");
    EXPECT_EQ(store.items.size(), 30u);
    EXPECT_EQ(store.items.back().title, "New title");
    EXPECT_FALSE(store.items.back().progress);

    EXPECT_EQ(open("mirelight://end?id=kept"), "Activity ended");
    // Ending "kept" freed one slot. A refusal would return nullopt as well, so the check of the
    // front id is what proves the record was added.
    EXPECT_EQ(open("mirelight://update?id=new&title=New"), std::nullopt);
    EXPECT_EQ(store.items.front().id, "external.new");
}

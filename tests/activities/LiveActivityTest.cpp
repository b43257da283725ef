/*
 * Checks what a LiveActivity derives from its stored fields and how it travels through JSON. A
 * running timer stores a deadline, a paused one stores the seconds left, and an external record
 * shows its own progress and detail. Remaining time, progress, the finished state and the subtitle
 * are worked out on demand, either for a time passed in or for the installed clock. Most tests
 * pass a fixed base time, so their results do not depend on when they run.
 */
#include "activities/LiveActivity.h"

#include "platform/fake/FakePlatform.h"

#include <gtest/gtest.h>

namespace {

using platform::Seconds;
using platform::WallTime;

// 2026-01-01 00:00:00 UTC, a whole number of seconds from the reference date.
const WallTime base = platform::dateFromReferenceSeconds(788918400.0);

// The deadline is set relative to base, so the other calls must be asked about base as well. Zero
// or negative secondsLeft gives a timer that has run out, and more than the duration imitates a
// clock that was set back.
LiveActivity runningTimer(double duration, double secondsLeft) {
    return LiveActivity{.id = "T",
                        .title = "Tea",
                        .symbol = "timer",
                        .duration = duration,
                        .deadline = base + Seconds(secondsLeft)};
}

// Has no deadline: the seconds left are stored as they are, so the time asked about does not
// matter.
LiveActivity pausedTimer(double duration, double secondsLeft) {
    return LiveActivity{.id = "T",
                        .title = "Tea",
                        .symbol = "timer",
                        .duration = duration,
                        .pausedRemaining = secondsLeft};
}

// Sets none of the timer fields, so remaining() has no value and the subtitle is the detail text.
LiveActivity external(std::optional<double> progress) {
    return LiveActivity{.id = "external.build",
                        .title = "Build",
                        .detail = "Step 3 of 7",
                        .symbol = "bolt.horizontal.circle",
                        .progress = progress};
}

} // namespace

// Progress is the elapsed share: 90 of 120 seconds left gives 1 - 90 / 120 = 0.25. The subtitle
// rounds the seconds up, so 125.2 is shown as 2:06 and a timer with 0.4 s to go says 0:01, not
// 0:00, while remaining() keeps the fraction.
TEST(LiveActivity, DerivedValuesFollowTimerStateAndTime) {
    struct Case {
        const char* name;
        LiveActivity activity;
        std::optional<double> remaining;
        bool finished;
        std::optional<double> progress;
        std::string subtitle;
    } cases[] = {
        {"running, 0.4 s left rounds up", runningTimer(100, 0.4), 0.4, false, 1 - 0.4 / 100,
         "0:01 remaining"},
        {"running, 90 s left", runningTimer(120, 90), 90, false, 0.25, "1:30 remaining"},
        {"running, over an hour left", runningTimer(7200, 3600.5), 3600.5, false, 1 - 3600.5 / 7200,
         "1:00:01 remaining"},
        {"deadline reached", runningTimer(60, 0), 0, true, 1, "Timer finished"},
        {"deadline passed", runningTimer(60, -30), 0, true, 1, "Timer finished"},
        {"paused with 125.2 s left", pausedTimer(300, 125.2), 125.2, false, 1 - 125.2 / 300,
         "2:06 remaining \u00b7 Paused"},
        {"paused at zero", pausedTimer(300, 0), 0, true, 1, "Timer finished"},
        {"external without progress", external(std::nullopt), std::nullopt, false, std::nullopt,
         "Step 3 of 7"},
        {"external with progress", external(0.5), std::nullopt, false, 0.5, "Step 3 of 7"},
        // The clock stepped back past the start: the fraction stays within 0…1.
        {"clock stepped back", runningTimer(60, 90), 90, false, 0.0, "1:30 remaining"},
        // A stored zero-length timer has no fraction to show.
        {"zero-length timer", runningTimer(0, -1), 0, true, std::nullopt, "Timer finished"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Dates far from the epoch keep sub-second offsets to about 1e-7 s.
        auto remaining = c.activity.remaining(base);
        // Stops here when only one side has a value, because the next check reads both.
        ASSERT_EQ(remaining.has_value(), c.remaining.has_value());
        if (remaining)
            EXPECT_NEAR(*remaining, *c.remaining, 1e-6);
        EXPECT_EQ(c.activity.finished(base), c.finished);
        auto progress = c.activity.progressNow(base);
        ASSERT_EQ(progress.has_value(), c.progress.has_value());
        // The tolerance is tighter than for the seconds because the error is divided by the
        // duration: 1e-7 s over 60 s is less than 2e-9.
        if (progress)
            EXPECT_NEAR(*progress, *c.progress, 1e-8);
        EXPECT_EQ(c.activity.subtitle(base), c.subtitle);
    }
}

// A timer paused at zero counts as finished, so the zero here would end this record too if the
// kind were not checked first.
TEST(LiveActivity, OnlyTimersFinish) {
    // An external record with a zero "pausedRemaining" is still not a timer.
    LiveActivity odd{.id = "external.x",
                     .title = "X",
                     .symbol = "bolt.horizontal.circle",
                     .pausedRemaining = 0.0};
    EXPECT_FALSE(odd.isTimer());
    EXPECT_FALSE(odd.finished(base));
}

// Called without a time, these methods read the platform clock, so moving the fake clock changes
// the answers of an unchanged record.
TEST(LiveActivity, DerivedValuesReadTheInstalledClock) {
    platform::fake::FakePlatform fake;
    LiveActivity running{.id = "T",
                         .title = "Tea",
                         .symbol = "timer",
                         .duration = 60.0,
                         .deadline = fake.clock.now() + Seconds(10)};
    LiveActivity paused = pausedTimer(300, 125.2);
    EXPECT_EQ(running.subtitle(), "0:10 remaining");
    EXPECT_DOUBLE_EQ(*running.progressNow(), 1 - 10.0 / 60);

    // Leaves half a second, which the subtitle rounds up to 0:01 while the timer is still
    // unfinished.
    fake.clock.advance(9.5);
    EXPECT_EQ(running.subtitle(), "0:01 remaining");
    EXPECT_FALSE(running.finished());

    // 9.5 and 0.5 add up to exactly 10, so the clock stands on the deadline itself, and that
    // already counts as finished.
    fake.clock.advance(0.5);
    EXPECT_TRUE(running.finished());
    EXPECT_EQ(running.remaining(), 0.0);
    EXPECT_EQ(running.subtitle(), "Timer finished");
    // Time does not move a paused timer.
    EXPECT_DOUBLE_EQ(*paused.progressNow(), 1 - 125.2 / 300);
    EXPECT_EQ(paused.subtitle(), "2:06 remaining \u00b7 Paused");
}

TEST(LiveActivity, EncodesOptionalFieldsOnlyWhenPresentAndDeadlineFromReferenceDate) {
    LiveActivity timer = runningTimer(90, 90);
    nlohmann::json encoded = timer.toJSON();
    // The deadline is 788918400 for base plus 90. The empty detail is still written, since the
    // four strings are required when decoding. The json library compares numbers by value, so 90
    // here matches a stored 90.0.
    EXPECT_EQ(encoded, nlohmann::json::parse(R"({"id": "T", "title": "Tea", "detail": "",
        "symbol": "timer", "duration": 90, "deadline": 788918490})"));

    nlohmann::json bare = external(std::nullopt).toJSON();
    // Just the four strings: an absent number is left out and not written as null.
    EXPECT_EQ(bare.size(), 4u);
    EXPECT_FALSE(bare.contains("progress"));
}

TEST(LiveActivity, RoundTripsThroughJSON) {
    LiveActivity cases[] = {runningTimer(90, 42.25), pausedTimer(300, 125.2), external(0.42),
                            external(std::nullopt)};
    for (const LiveActivity& activity : cases) {
        // Goes through text and not just the json object, so fractions such as 125.2 must survive
        // being printed and parsed again.
        auto decoded = LiveActivity::fromJSON(nlohmann::json::parse(activity.toJSON().dump()));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, activity) << activity.toJSON().dump();
    }
}

// For the optional numbers null means the same as absent, but a null string refuses the record.
// One field of the wrong type refuses it as a whole, so "90" in quotes is not converted and true
// is not read as 1. Unknown keys are ignored.
TEST(LiveActivity, DecodingNeedsTheFourStringsAndNumbersWhereNumbersGo) {
    struct Case {
        const char* json;
        bool decodes;
    } cases[] = {
        {R"({"id":"a","title":"t","detail":"d","symbol":"s"})", true},
        {R"({"id":"a","title":"t","detail":"d","symbol":"s","progress":null,"duration":null,
             "deadline":null,"pausedRemaining":null,"extra":[1]})",
         true},
        {R"({"title":"t","detail":"d","symbol":"s"})", false},
        {R"({"id":"a","title":"t","detail":"d"})", false},
        {R"({"id":"a","title":null,"detail":"d","symbol":"s"})", false},
        {R"({"id":"a","title":7,"detail":"d","symbol":"s"})", false},
        {R"({"id":"a","title":"t","detail":"d","symbol":"s","duration":"90"})", false},
        {R"({"id":"a","title":"t","detail":"d","symbol":"s","deadline":true})", false},
        {R"({"id":"a","title":"t","detail":"d","symbol":"s","progress":[0.5]})", false},
        {R"(["a","t","d","s"])", false},
        {R"("a")", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LiveActivity::fromJSON(nlohmann::json::parse(c.json)).has_value(), c.decodes)
            << c.json;
}

TEST(LiveActivity, RecordWithoutNumbersDecodesAsExternalActivity) {
    auto decoded = LiveActivity::fromJSON(nlohmann::json::parse(
        R"({"id":"external.a","title":"Build","detail":"Linking","symbol":"bolt.horizontal.circle",
            "progress":null})"));
    // Guards the reads below, which need a decoded value.
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded->isTimer());
    EXPECT_FALSE(decoded->progress);
    EXPECT_FALSE(decoded->deadline);
    EXPECT_FALSE(decoded->pausedRemaining);
    EXPECT_EQ(decoded->subtitle(base), "Linking");
}

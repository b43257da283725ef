// Launch, the one-second refresh and its alerts, lock and unlock, URLs.
#include "NotchAppTestSupport.h"

#include <gtest/gtest.h>

using namespace app_test;

namespace {

// Max Capacity is fixed at 100, so the capacity passed in is also the percentage: battery(true,
// 87) is a plugged-in battery that an alert describes as "87% battery".
platform::PowerSourceDescription battery(bool pluggedIn, std::int64_t percent) {
    return {{"Type", "InternalBattery"s},
            {"Power Source State", pluggedIn ? "AC Power"s : "Battery Power"s},
            {"Current Capacity", percent},
            {"Max Capacity", std::int64_t{100}}};
}

// Replaces the whole audio output state, which the controller sees at its next read. With no name,
// both the default device and the list are emptied, which stands for a machine without an output.
void setOutput(platform::fake::FakePlatform& fake, std::optional<std::string> name) {
    if (!name) {
        fake.audioOutputs.defaultDevice.reset();
        fake.audioOutputs.deviceList = std::vector<platform::AudioDevice>{};
        return;
    }
    // The id comes from the name, so setting "Speakers" twice in a row gives the same device and
    // no change, while another name gives another id unless the low 16 bits of the hashes happen
    // to match.
    const std::uint32_t id = static_cast<std::uint32_t>(std::hash<std::string>{}(*name) & 0xffff);
    fake.audioOutputs.defaultDevice = id;
    fake.audioOutputs.deviceList = std::vector{platform::AudioDevice{id, *name, true}};
}

// Counts the media reads that reach the audio server.
class CountingAudioSystem : public platform::fake::FakeAudioSystem {
public:
    std::vector<platform::AudioProcess> processes() override {
        // Counted before delegating, so a read counts even when the process list is empty.
        ++reads;
        return FakeAudioSystem::processes();
    }
    int reads = 0;
};

} // namespace

TEST(NotchAppRefresh, LaunchPlacesThePanelAndRefreshesEverySecond) {
    AppFixture f;
    f.launch();
    // The panel is centred on the 1920-point screen and hangs from the top of the visible frame: x
    // = 960 - 246 = 714 and y = 1048 - 448 = 600, which leaves the 32-point top bar uncovered.
    EXPECT_EQ(f.panel->frame(), (Rect{1920.0 / 2 - 246, 1048 - 448, 492, 448}));
    EXPECT_EQ(f.panel->accessibilityLabel, "Noctavel");
    EXPECT_FALSE(f.panel->acceptsMouse());
    ASSERT_NE(f.link(), nullptr);
    EXPECT_EQ(f.link()->preferredRate, 60);
    EXPECT_EQ(f.link()->minimumRate, 30);

    // Speakers has to be read by one refresh before Headphones is set. An alert needs an earlier
    // output to compare with, and the first output seen raises none.
    setOutput(f.fake, "Speakers");
    f.advance(1.0);
    setOutput(f.fake, "Headphones");
    f.advance(1.0);
    ASSERT_TRUE(f.app->notch().alert);
    EXPECT_EQ(f.app->notch().alert->title, "Audio output changed");
}

TEST(NotchAppRefresh, PowerAndOutputChangesRaiseOneAlertEach) {
    // One row is the complete desktop state at one refresh. An empty battery means no power
    // source, an empty output means no device, and an empty alertTitle means this refresh must
    // raise nothing.
    struct Step {
        std::optional<platform::PowerSourceDescription> battery;
        std::optional<std::string> output;
        std::optional<std::string> alertTitle; // raised by this refresh
        std::string detail;
        std::optional<std::string> symbol;
    };
    // The order of the rows matters, because each refresh is judged against what came before.
    // Going from 87% to 88% while plugged in is silent, since only the power source counts. The
    // row without a battery makes the following plugged-in row a first sighting, so it is silent
    // although the last known state was running on battery.
    const std::vector<Step> steps = {
        {battery(false, 87), "Speakers", std::nullopt, "", std::nullopt}, // first: silent
        {battery(false, 86), "Speakers", std::nullopt, "", std::nullopt},
        {battery(true, 87), "Speakers", "Power connected", "87% battery", "bolt.fill"},
        {battery(true, 88), "Speakers", std::nullopt, "", std::nullopt},
        {battery(false, 88), "Speakers", "Running on battery", "88% battery", "battery.50percent"},
        {std::nullopt, "Speakers", std::nullopt, "", std::nullopt}, // no battery clears it
        {battery(true, 90), "Speakers", std::nullopt, "", std::nullopt},
        {battery(true, 90), "Headphones", "Audio output changed", "Headphones", "headphones"},
        {battery(true, 90), std::nullopt, std::nullopt, "", std::nullopt},
        {battery(true, 90), "Speakers", std::nullopt, "", std::nullopt}, // first after none
    };
    AppFixture f;
    for (size_t i = 0; i < steps.size(); ++i) {
        const auto& step = steps[i];
        if (step.battery)
            f.fake.powerSources.list = std::vector{*step.battery};
        else
            f.fake.powerSources.list = std::vector<platform::PowerSourceDescription>{};
        setOutput(f.fake, step.output);
        // Launching performs the first read, so the first row's state has to be in place before
        // it. Later rows are read by the one-second timer.
        if (i == 0)
            f.launch();
        else
            f.advance(1.0);
        SCOPED_TRACE("refresh " + std::to_string(i));
        // An alert raised by this refresh ends 4.5 s from now; one left from an earlier
        // refresh ends sooner.
        const auto& alert = f.app->notch().alert;
        // Exact equality works because the clock has not moved since the refresh ran. An alert
        // raised 2 s after launch ends at 6.5 s; at the next refresh, at 3 s, a new one would end
        // at 7.5 s, so the old one is not mistaken for it.
        const bool raisedNow = alert && alert->until == f.fake.clock.now() + platform::Seconds(4.5);
        if (!step.alertTitle) {
            // Checks only that nothing new was raised; an alert from an earlier row may still be
            // on screen here.
            EXPECT_FALSE(raisedNow);
            continue;
        }
        ASSERT_TRUE(raisedNow);
        ASSERT_TRUE(f.app->notch().alert);
        EXPECT_EQ(f.app->notch().alert->title, *step.alertTitle);
        EXPECT_EQ(f.app->notch().alert->detail, step.detail);
        EXPECT_EQ(f.app->notch().alert->symbol, step.symbol);
        EXPECT_TRUE(f.app->notch().alert->whileCollapsed);
        EXPECT_EQ(f.app->notch().alert->until, f.fake.clock.now() + platform::Seconds(4.5));
    }
}

TEST(NotchAppRefresh, WithNothingShownTheMainThreadSleepsUntilAPlayerStarts) {
    AppFixture f;
    f.fake.accessibility.trusted = true;
    setOutput(f.fake, "Speakers");
    f.launch();
    // run() is used because it ticks display frames, which advance() does not; the panel needs
    // frames to leave the screen.
    f.run(2.0);
    ASSERT_FALSE(f.panel->visible());
    // The counter is a running total, so the test compares differences. An unchanged value after
    // 10 s means that not one of about ten refreshes touched the main thread.
    const int resting = f.fake.dispatch.mainThreadRuns();
    f.advance(10.0);
    EXPECT_EQ(f.fake.dispatch.mainThreadRuns(), resting)
        << "with nothing shown, the refresh reads on the media queue alone";

    // The TV app starts making sound.
    f.fake.workspace.add(40, "com.apple.TV"s, "TV"s);
    // The process id 40 matches the application added to the workspace above, which is how the
    // sound is traced to the TV bundle.
    f.fake.audioSystem.processList = {{40, true, std::nullopt}};
    f.run(1.0);
    ASSERT_TRUE(f.app->notch().media()) << "the next quiet read wakes the panel";
    EXPECT_EQ(f.app->notch().media()->bundle, "com.apple.TV");
    EXPECT_TRUE(f.panel->visible());
    const int awake = f.fake.dispatch.mainThreadRuns();
    f.advance(3.0);
    // Three seconds hold three refreshes. It is a lower bound because other main-thread work may
    // run while the panel is up.
    EXPECT_GE(f.fake.dispatch.mainThreadRuns() - awake, 3)
        << "the refresh is back on the main thread";

    // Gone again: once the hold is over and nothing is shown, the main thread rests again.
    f.fake.audioSystem.processList.clear();
    f.run(8.0);
    ASSERT_FALSE(f.panel->visible());
    const int restingAgain = f.fake.dispatch.mainThreadRuns();
    setOutput(f.fake, "Headphones");
    // Speakers was set before launch and read while resting, so a single refresh is enough to
    // notice the change.
    f.advance(1.0);
    ASSERT_TRUE(f.app->notch().alert) << "an output change wakes it too";
    EXPECT_EQ(f.app->notch().alert->title, "Audio output changed");
    EXPECT_GT(f.fake.dispatch.mainThreadRuns(), restingAgain);
}

TEST(NotchAppRefresh, ACountdownAndTheRefreshShareOneWakeUpASecond) {
    AppFixture f;
    setOutput(f.fake, "Speakers");
    f.launch();
    f.run(1.3); // the countdown's seconds start out of step with the refresh
    f.app->openURLs({"mirelight://timer?seconds=900&title=Tea"});
    // Adding the timer raises an alert of its own; it has to be gone before the wake-ups are
    // counted.
    f.letAlertEnd();
    f.run(1.0);
    const int before = f.fake.dispatch.mainTimerWakeUps();
    setOutput(f.fake, "Headphones");
    f.advance(10.0);
    // Ten seconds at one shared wake-up a second give ten, with one more allowed at the edge of
    // the interval. A countdown and a refresh firing separately would give about twenty.
    EXPECT_LE(f.fake.dispatch.mainTimerWakeUps() - before, 11);
    ASSERT_TRUE(f.app->notch().alert) << "the refresh still reads every second";
    EXPECT_EQ(f.app->notch().alert->title, "Audio output changed");
}

TEST(NotchAppRefresh, TwoTimersFinishingTogetherBeepTwiceAndShowTheSecond) {
    AppFixture f;
    f.launch();
    // Both timers are added at the same clock time with the same length, so they fall due
    // together. Tea is added first and Eggs second, which puts Eggs at the head of the list.
    f.app->openURLs(
        {"mirelight://timer?seconds=5&title=Tea", "mirelight://timer?seconds=5&title=Eggs"});
    f.advance(6.0);
    EXPECT_EQ(f.fake.sound.beeps, 2);
    ASSERT_TRUE(f.app->notch().alert);
    EXPECT_EQ(f.app->notch().alert->detail, "Timer finished");
    EXPECT_EQ(f.app->notch().alert->symbol, "bell.fill");
    // The list is newest first, so Tea is announced last.
    EXPECT_EQ(f.app->notch().alert->title, "Tea");
    // The desktop keeps a notification of each, for a user who was not looking.
    using Posted = std::pair<std::string, std::string>;
    // Notifications are kept in the order of announcement, so this also checks the order that the
    // single alert cannot show.
    EXPECT_EQ(f.fake.notifications.posted,
              (std::vector<Posted>{{"Eggs", "Timer finished"}, {"Tea", "Timer finished"}}));
    f.advance(1.0);
    EXPECT_EQ(f.fake.sound.beeps, 2) << "a finished timer is announced once";
    EXPECT_EQ(f.fake.notifications.posted.size(), 2u);
}

TEST(NotchAppRefresh, ASlowReadDropsTheRefreshesUntilItIsApplied) {
    // Declared before the fixture so that it is destroyed after it; the installed services hold a
    // pointer to it.
    CountingAudioSystem audio;
    AppFixture f;
    auto set = f.fake.fakeServices();
    set.audioSystem = &audio;
    // Installed after the fixture has made the controller, so the count relies on the audio
    // service being looked up at launch or later, not when the controller is made.
    platform::install(set);

    // Called directly instead of through launch(), which would settle the queues and finish the
    // read at once.
    f.app->didFinishLaunching(); // queues the first read without running it
    EXPECT_TRUE(f.app->state().readingMedia);
    // Three refreshes come and go while the read is still queued: the timer's tasks run, the
    // media queue does not. ManualDispatch runs both together, so post the refreshes by hand.
    f.app->refreshMedia();
    f.app->refreshMedia();
    f.settle();
    // The launch read and both requests made while it was pending add up to one read: requests are
    // dropped, not saved for later.
    EXPECT_EQ(audio.reads, 1);
    EXPECT_FALSE(f.app->state().readingMedia);
    f.app->refreshMedia();
    f.settle();
    EXPECT_EQ(audio.reads, 2) << "the next refresh after the result starts a new read";
}

TEST(NotchAppRefresh, UnlockAnimatesOnce018sAfterTheSessionUnlocks) {
    AppFixture f;
    f.fake.sessionLock.set(true);
    f.launch();
    EXPECT_TRUE(f.app->state().awaitingUnlock) << "a session locked at launch waits for the unlock";

    f.fake.sessionLock.set(false);
    EXPECT_FALSE(f.app->state().awaitingUnlock);
    // awaitingUnlock is already false when this repeat arrives, and the animation must still start
    // on time.
    f.fake.sessionLock.set(false); // reported again by a second source
    // The two steps bracket the delay: at 0.17 s nothing shows yet, and at 0.19 s the animation
    // has begun.
    f.advance(0.17);
    EXPECT_FALSE(f.app->notch().isShowingUnlock());
    f.advance(0.02);
    EXPECT_TRUE(f.app->notch().isShowingUnlock());
    EXPECT_FALSE(f.link()->paused());

    // No time passes after this lock, so the animation has to end in the lock callback itself and
    // not at a later frame.
    f.fake.sessionLock.set(true);
    EXPECT_TRUE(f.app->state().awaitingUnlock);
    EXPECT_FALSE(f.app->notch().isShowingUnlock());
}

TEST(NotchAppRefresh, UnlockShowsNothingWhileHiddenOrLockedAgain) {
    AppFixture f;
    f.launch();
    ASSERT_TRUE(f.choose("Hide Notch"));
    f.fake.sessionLock.set(true);
    f.fake.sessionLock.set(false);
    // Well past the 0.18 s delay, so an unlock animation that was merely late would be caught.
    f.advance(0.5);
    EXPECT_FALSE(f.app->notch().isShowingUnlock());

    ASSERT_TRUE(f.choose("Show Notch"));
    f.fake.sessionLock.set(true);
    f.fake.sessionLock.set(false);
    f.fake.sessionLock.set(true); // locked again before the delay ran out
    f.advance(0.5);
    EXPECT_FALSE(f.app->notch().isShowingUnlock());
}

TEST(NotchAppRefresh, URLsPostTheStoreMessageAndBadOnesChangeNothing) {
    AppFixture f;
    f.launch();
    // Three different ways to be refused: an unknown action, a foreign scheme, and seconds that
    // are not a number.
    f.app->openURLs({"mirelight://bogus?x=1", "https://example.com/timer?seconds=5",
                     "mirelight://timer?seconds=abc"});
    EXPECT_FALSE(f.app->notch().alert);
    EXPECT_TRUE(f.app->notch().activities.empty());

    // The unusable URL comes first to show that it does not stop the ones after it in the same
    // call.
    f.app->openURLs({"mirelight://nonsense", "mirelight://timer?seconds=90&title=Tea"});
    ASSERT_TRUE(f.app->notch().alert);
    EXPECT_EQ(f.app->notch().alert->detail, "Live activity");
    EXPECT_EQ(f.app->notch().alert->symbol, "bolt.horizontal.circle.fill");
    EXPECT_FALSE(f.app->notch().alert->title.empty());
    ASSERT_EQ(f.app->notch().activities.size(), 1u);
    EXPECT_EQ(f.app->notch().activities[0].title, "Tea");
    EXPECT_FALSE(f.link()->paused()) << "an activity wakes the frame loop";
}

TEST(NotchAppRefresh, ExpandedSwitchAndTracing) {
    testing::internal::CaptureStdout();
    AppFixture f({"noctavel", "--diagnostics", "--expanded"});
    f.launch();
    // Ends the first capture. GoogleTest allows one stdout capture at a time, so this has to come
    // before the next CaptureStdout().
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(f.app->state().manuallyExpanded);
    EXPECT_NE(out.find("screen: (714.0, 600.0, 492.0, 448.0) accessibility: false\n"),
              std::string::npos)
        << out;

    AppFixture quiet;
    testing::internal::CaptureStdout();
    quiet.launch();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(quiet.app->state().manuallyExpanded);
}

TEST(NotchAppRefresh, TerminationStopsEveryLoopAndObserver) {
    AppFixture f;
    f.launch();
    // The fixture still owns the controller here, so the cleanup checked below has to come from
    // willTerminate() and not from the destructor.
    f.app->willTerminate();
    EXPECT_TRUE(f.link()->invalidated);
    EXPECT_EQ(f.fake.sessionLock.observers.size(), 0u);
    EXPECT_EQ(f.fake.pointer.clicks.size(), 0u);
    EXPECT_EQ(f.fake.pointer.moves.size(), 0u);
    EXPECT_EQ(f.fake.playbackNotifications.spotify.size(), 0u);
    EXPECT_EQ(f.fake.dispatch.pendingTimers(), 0u);
}

TEST(NotchAppRefresh, CallbacksDoNothingOnceTheControllerIsGone) {
    AppFixture f;
    f.launch();
    // launch() has already settled the first read, so this one is accepted and stays queued until
    // runUntilIdle() below.
    f.app->refreshMedia(); // a read in flight when the controller goes
    f.app.reset();
    EXPECT_EQ(f.fake.dispatch.pendingTimers(), 0u);
    EXPECT_EQ(f.fake.screens.observers.size(), 0u);
    // These events arrive after the controller is destroyed; a callback still holding it would
    // touch freed memory.
    f.fake.sessionLock.set(true);
    f.fake.screens.changed();
    f.fake.pointer.clickElsewhere();
    EXPECT_GE(f.fake.dispatch.runUntilIdle(), 1) << "the read runs and finds no one to hand to";
}

TEST(NotchAppRefresh, SpotifyStoppingOrPausingStartsAReadOnTheMediaQueue) {
    CountingAudioSystem audio;
    AppFixture f;
    auto set = f.fake.fakeServices();
    set.audioSystem = &audio;
    platform::install(set);
    f.launch();
    // Launching reads too, so the total at the end is measured from here.
    const int reads = audio.reads;
    struct Case {
        const char* state;
        bool reads;
    };
    // "STOPPED" in capitals checks that the state is matched without regard to case.
    for (const Case& c : {Case{"Paused", true}, Case{"STOPPED", true}, Case{"Playing", false}}) {
        SCOPED_TRACE(c.state);
        const int before = audio.reads;
        f.fake.playbackNotifications.spotify.call(platform::UserInfo{{"Player State", c.state}});
        // Settling runs queued work without moving the clock, so the one-second refresh cannot add
        // a read to the count.
        f.settle();
        EXPECT_EQ(audio.reads - before, c.reads ? 1 : 0);
    }
    f.fake.playbackNotifications.spotify.call(platform::UserInfo{{"Player State", 1.0}});
    f.settle();
    // The two extra reads are those for Paused and STOPPED; neither Playing nor the numeric state
    // adds one.
    EXPECT_EQ(audio.reads, reads + 2) << "a state that is no text is ignored";
}

// The store through the real preferences file: what a restart of the program sees.
#include "activities/Activities.h"
#include "platform/fake/FakePlatform.h"
#include "platform/linux/FileDefaults.h"
#include "tests/support/TemporaryDirectory.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using platform::linux_impl::FileDefaults;

namespace {

// Each FileDefaults and Activities pair opened on the same file stands for one run of the program.
class ActivitiesRestart : public testing::Test {
protected:
    // Titles are copied out because the store and its defaults end with this call, leaving the
    // file free for the next run.
    std::vector<std::string> titlesAfterRestart() {
        FileDefaults defaults(file);
        Activities store(&defaults);
        std::vector<std::string> titles;
        for (const auto& activity : store.items)
            titles.push_back(activity.title);
        return titles;
    }

    platform::fake::FakePlatform fake;
    testing_support::TemporaryDirectory root;
    // Initialised from root, so it must stay declared after it.
    fs::path file = root.path() / "noctavel" / "defaults.json";
};

TEST_F(ActivitiesRestart, TimersSurviveAndFinishedOnesAreNotAnnouncedAgain) {
    {
        FileDefaults defaults(file);
        Activities store(&defaults);
        ASSERT_TRUE(store.startTimer("Bread", 3600));
        ASSERT_TRUE(store.startTimer("Tea", 60));
        store.updateFromURL("mirelight://update?id=build&title=Compiling&progress=0.25");
        ASSERT_TRUE(store.startTimer("Pasta", 600));
        // New items go to the front, so this pauses Pasta with its full 600 seconds left; it still
        // shows 10:00 after the clock moves.
        store.pauseOrResume(store.items.front().id);
    }

    fake.clock.advance(120); // Tea finishes while the program is not running
    FileDefaults defaults(file);
    Activities restarted(&defaults);

    ASSERT_EQ(restarted.items.size(), 4u);
    EXPECT_EQ(restarted.items[0].title, "Pasta");
    EXPECT_EQ(restarted.items[0].subtitle(), "10:00 remaining · Paused");
    EXPECT_EQ(restarted.items[1].title, "Compiling");
    EXPECT_EQ(restarted.items[1].progressNow(), 0.25);
    EXPECT_EQ(restarted.items[2].title, "Tea");
    EXPECT_TRUE(restarted.items[2].finished());
    // Bread had 3600 seconds and 120 have passed, leaving 3480, or 58:00.
    EXPECT_EQ(restarted.items[3].subtitle(), "58:00 remaining");
    // Tea ran out between the runs, and loading counts it as announced already.
    EXPECT_TRUE(restarted.newlyFinished().empty());

    // This outlasts Bread's 3480 seconds. Pasta is paused and Compiling has no timer, so Bread
    // alone is reported.
    fake.clock.advance(3600);
    auto finished = restarted.newlyFinished();
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].title, "Bread");
    EXPECT_TRUE(restarted.newlyFinished().empty());
}

TEST_F(ActivitiesRestart, KilledInTheMiddleOfSavingKeepsTheActivitiesSavedBefore) {
    {
        FileDefaults defaults(file);
        Activities store(&defaults);
        ASSERT_TRUE(store.startTimer("Kept timer", 900));
        store.updateFromURL("mirelight://update?id=kept&title=Kept%20item");
    }

    for (int round = 0; round < 6; ++round) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child never leaves this branch: the endless loop keeps it from running the parent's
        // checks, and only the signal ends it.
        if (child == 0) {
            // Save as fast as possible until killed: add and remove a timer over and over.
            FileDefaults defaults(file);
            Activities store(&defaults);
            for (;;) {
                store.startTimer("Churn", 30);
                store.dismiss(store.items.front().id);
            }
        }
        // The wait grows from 3 ms in the first round to 38 ms in the sixth, so the kill lands at
        // different points of the child's work.
        usleep(static_cast<useconds_t>(3000 + round * 7000));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        // Confirms that the child was still running when killed and had not exited by itself.
        ASSERT_TRUE(WIFSIGNALED(status));

        auto titles = titlesAfterRestart();
        // A kill between adding and dismissing can leave a Churn timer in the file, and these may
        // pile up over the rounds. They sit at the front, so the two kept items are counted from
        // the back.
        ASSERT_GE(titles.size(), 2u) << "round " << round;
        EXPECT_EQ(titles[titles.size() - 2], "Kept item") << "round " << round;
        EXPECT_EQ(titles.back(), "Kept timer") << "round " << round;
        EXPECT_FALSE(fs::exists(root.path() / "noctavel" / "defaults.json.corrupt"));
    }
}

} // namespace

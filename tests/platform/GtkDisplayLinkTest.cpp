/*
 * Checks when a panel's display link delivers frames and what its callback may do, on a private
 * desktop with and without a compositor. The callbacks run only while the test pumps the main
 * loop, so each check pumps first and then looks at the recorded frames.
 */
#include "platform/linux/GtkPanelWindow.h"
#include "platform/linux/LinuxClock.h"
#include "tests/platform/DesktopTestSupport.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

using namespace testing_support;
using platform::Rect;
using platform::linux_impl::GtkPanelWindow;
using platform::linux_impl::LinuxClock;

namespace {

// The display link of a panel, with and without a compositor.
class GtkDisplayLinkTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        std::string missing;
        const std::string problem = desktop.start(GetParam(), missing);
        if (!missing.empty())
            GTEST_SKIP() << missing;
        // Missing programs skip the test; any other failure to start the desktop fails it.
        ASSERT_EQ(problem, "");
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
        panel.emplace(gdk_display_get_default(), nullptr);
        panel->setFrame(Rect{556, 862, 400, 120});
    }

    // Frame times are the media clock's: increasing, and about now.
    void expectFramesOnTheMediaClock() {
        ASSERT_FALSE(times.empty());
        for (size_t i = 1; i < times.size(); ++i)
            EXPECT_GE(times[i], times[i - 1]);
        EXPECT_NEAR(times.back(), clock.mediaTime(), 1.0);
    }

    // Declared before the panel, so the desktop outlives the window shown on it.
    PrivateDesktop desktop;
    LinuxClock clock;
    std::optional<GtkPanelWindow> panel;
    std::vector<double> times;
};

TEST_P(GtkDisplayLinkTest, FramesComeOnlyWhileUnpausedOnScreenAndOff) {
    auto link = panel->makeDisplayLink([&](double time) { times.push_back(time); });
    link->setFrameRateRange(30, 60, 60);
    EXPECT_TRUE(link->paused()); // links start paused
    pumpFor(0.5);
    EXPECT_TRUE(times.empty());

    // The panel is not shown yet: frames come all the same.
    link->setPaused(false);
    EXPECT_FALSE(link->paused());
    ASSERT_TRUE(pumpUntil([&] { return times.size() >= 5; }));
    expectFramesOnTheMediaClock();

    panel->orderFront();
    ASSERT_TRUE(pumpUntil([&] { return gtk_widget_get_mapped(panel->window()); }));
    // Counted from the moment the window is mapped: five more frames show that the link goes on
    // after the change from hidden to shown.
    const size_t whenShown = times.size();
    ASSERT_TRUE(pumpUntil([&] { return times.size() >= whenShown + 5; }));
    expectFramesOnTheMediaClock();

    link->setPaused(true);
    const size_t whenPaused = times.size();
    pumpFor(0.5);
    EXPECT_EQ(times.size(), whenPaused);

    // Invalidation is final: unpausing afterwards must not bring the frames back.
    link->invalidate();
    link->setPaused(false);
    pumpFor(0.5);
    EXPECT_EQ(times.size(), whenPaused);
}

TEST_P(GtkDisplayLinkTest, AFrameMayShowThePanelAndEndTheLink) {
    // Declared outside the callback so that the callback can destroy it.
    std::unique_ptr<platform::DisplayLink> link;
    int framesAfterShowing = 0;
    bool ended = false;
    link = panel->makeDisplayLink([&](double) {
        ASSERT_FALSE(ended);
        if (!panel->visible()) {
            panel->orderFront(); // as the frame loop does when something appears
            return;
        }
        // Frames before the window is mapped are not counted, as mapping takes effect some time
        // after orderFront().
        if (gtk_widget_get_mapped(panel->window()) && ++framesAfterShowing == 5) {
            link.reset(); // the link goes from inside its own callback
            // Runs after the link is gone, so the callback and its captures must stay alive until
            // it returns.
            ended = true;
        }
    });
    link->setPaused(false);
    ASSERT_TRUE(pumpUntil([&] { return ended; }));
    // Gives a late frame the chance to arrive; it would trip the assertion at the top of the
    // callback.
    pumpFor(0.3);
    EXPECT_EQ(framesAfterShowing, 5);
}

INSTANTIATE_TEST_SUITE_P(Compositing, GtkDisplayLinkTest, ::testing::Bool(), [](const auto& info) {
    return info.param ? "Composited" : "WithoutCompositor";
});

} // namespace

/*
 * Sets up what tests of the notch view share: sample media items, a log of the view's callbacks,
 * and a gtest fixture that drives a NotchView on a fake platform. A test changes the view's state,
 * then lets time pass through tick, settle or runFrames, which advance the fake clock and hand the
 * view its time, the pointer and whether it is visible. The callback log stays silent until the
 * test attaches it to the view.
 */
#pragma once

#include "activities/LiveActivity.h"
#include "model/MediaItem.h"
#include "notch/NotchView.h"
#include "platform/fake/FakePlatform.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace notch_test {

// The defaults put the item 50 s in, as 200 − 150. Calling it again with the same identity but
// another remaining time stands for a newer report of the same item.
inline MediaItem spotifyItem(std::string identity = "spotify:track:1", bool playing = true,
                             double duration = 200, double remaining = 150) {
    return MediaItem{.identity = std::move(identity),
                     .bundle = "com.spotify.client",
                     .title = "Midnight City",
                     .subtitle = "M83",
                     .duration = duration,
                     .remaining = remaining,
                     .playing = playing,
                     .canControl = true};
}

// A browser known only to make sound: no toggle, no hover glyph.
inline MediaItem browserAudioItem() {
    // Duration and remaining are left at their defaults, so nothing here gives a position to show.
    return MediaItem{.identity = "chrome:audio",
                     .bundle = "com.google.Chrome",
                     .title = "Google Chrome",
                     .subtitle = "Playing audio",
                     .playing = true,
                     .canControl = false};
}

// A player the system can toggle but not skip or seek.
inline MediaItem plainItem(bool playing = true) {
    // canControl is true here as in spotifyItem, so that flag cannot tell the two apart; the view
    // has to go by other fields, such as the bundle.
    return MediaItem{.identity = "plain:1",
                     .bundle = "org.example.player",
                     .title = "Field Recording",
                     .subtitle = "Someone",
                     .duration = 90,
                     .remaining = 60,
                     .playing = playing,
                     .canControl = true};
}

// Collects what the view's callbacks report.
struct CallbackLog {
    int expands = 0;
    int openPlayer = 0;
    int soundMenu = 0;
    std::vector<PlaybackCommand> playback;
    std::vector<double> seeks;
    std::vector<std::string> toggles;
    std::vector<std::string> dismissals;
    std::vector<int> pages;

    // The handlers keep this log's address, so the log must stay where it is for as long as the
    // view may call them. Attaching replaces handlers set earlier.
    void attach(NotchView& view) {
        view.onExpand = [this] { ++expands; };
        view.onOpenPlayer = [this] { ++openPlayer; };
        view.onShowSoundMenu = [this] { ++soundMenu; };
        view.onPlayback = [this](PlaybackCommand command) { playback.push_back(command); };
        view.onSeek = [this](double seconds) { seeks.push_back(seconds); };
        view.onTimerToggle = [this](const std::string& id) { toggles.push_back(id); };
        view.onDismiss = [this](const std::string& id) { dismissals.push_back(id); };
        view.onPage = [this](int step) { pages.push_back(step); };
    }
};

// A view on the fake platform. Ticks run on the fake media clock, one 120 Hz frame apart, so
// glyph animations (which start at the clock's time) and frames agree.
class NotchViewTest : public ::testing::Test {
protected:
    static constexpr Point farAway{-1000, -1000};

    // The clock moves before the view is ticked, so afterwards mediaTime() is still the time of
    // the frame just run and can be passed to isAnimating.
    void tick(Point pointer = farAway, bool visible = true) {
        platform.clock.advance(1.0 / 120);
        view.tick(platform.clock.mediaTime(), pointer, visible);
    }

    // Lets every spring reach its target in one frame, as reduce motion does, then restores
    // the setting.
    void settle(Point pointer = farAway) {
        // The second tick runs with the old setting back, so the change of setting is already
        // absorbed when the test starts counting. Two frames, 1/60 s, pass in all.
        const bool before = platform.appearance.reduceMotion();
        platform.appearance.setReduceMotion(true);
        tick(pointer);
        platform.appearance.setReduceMotion(before);
        tick(pointer);
    }

    // At 120 frames a second, a count of 120 is one second and 240 is two.
    void runFrames(int count, Point pointer = farAway, bool visible = true) {
        for (int i = 0; i < count; ++i)
            tick(pointer, visible);
    }

    LiveActivity runningTimer(std::string id, std::string title, double secondsLeft,
                              double duration = 300) {
        // The deadline is fixed from the fake clock's now() at the moment of the call, so build
        // the timer where its countdown should begin.
        return LiveActivity{.id = std::move(id),
                            .title = std::move(title),
                            .symbol = "timer",
                            .duration = duration,
                            .deadline = platform.clock.now() + platform::Seconds(secondsLeft)};
    }

    // Holds the time left as a plain number with no deadline, so it needs no clock and can be
    // static.
    static LiveActivity pausedTimer(std::string id, std::string title, double secondsLeft,
                                    double duration = 300) {
        return LiveActivity{.id = std::move(id),
                            .title = std::move(title),
                            .symbol = "timer",
                            .duration = duration,
                            .pausedRemaining = secondsLeft};
    }

    static LiveActivity external(std::string id, std::string title,
                                 std::optional<double> progress = std::nullopt) {
        // The id gets a prefix: external("a", "Upload") has the id "external.a", which is what a
        // test must expect back from the view.
        return LiveActivity{.id = "external." + id,
                            .title = std::move(title),
                            .detail = "Uploading",
                            .symbol = "bolt.horizontal.circle",
                            .progress = progress};
    }

    static Point centerOf(const Rect& rect) { return {rect.midX(), rect.midY()}; }

    void click(Point p) {
        view.mouseDown(p);
        view.mouseUp(p);
    }

    // The row button with this accessibility label, or null.
    NotchButton* rowButton(const std::string& label) {
        // The pointer is borrowed from the view's list, so look the button up again after anything
        // that may rebuild the rows. With equal labels the first one wins.
        for (const auto& button : view.rowButtons())
            if (button->accessibilityLabel() == label)
                return button.get();
        return nullptr;
    }

    // Declared before the view, so it is constructed first and destroyed after it.
    platform::fake::FakePlatform platform;
    NotchView view;
    CallbackLog log;
};

} // namespace notch_test

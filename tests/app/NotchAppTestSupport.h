#pragma once

#include "app/NotchApp.h"
#include "platform/fake/FakePlatform.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace app_test {

using namespace std::string_literals;

// A 1512 × 982 laptop display whose notch spans x 660…852 under a 32-point bar: gap 192,
// centre 756.
inline platform::Screen notchScreen() {
    platform::Screen screen;
    screen.name = "eDP-1";
    screen.frame = {0, 0, 1512, 982};
    screen.visibleFrame = {0, 0, 1512, 950};
    screen.auxiliaryTopLeftArea = Rect{0, 950, 660, 32};
    screen.auxiliaryTopRightArea = Rect{852, 950, 660, 32};
    screen.safeAreaTopInset = 32;
    screen.maximumFramesPerSecond = 120;
    screen.displayBounds = Rect{0, 0, 1512, 982};
    return screen;
}

// A plain 1920 × 1080 display with a 32-point top panel.
inline platform::Screen plainScreen() {
    platform::Screen screen;
    screen.name = "HDMI-1";
    screen.frame = {0, 0, 1920, 1080};
    screen.visibleFrame = {0, 0, 1920, 1048};
    screen.maximumFramesPerSecond = 60;
    screen.displayBounds = Rect{0, 0, 1920, 1080};
    return screen;
}

inline MediaItem song(std::string identity = "track-1", bool playing = true,
                      std::string bundle = "com.spotify.client", bool canControl = true) {
    return MediaItem{.identity = std::move(identity),
                     .bundle = std::move(bundle),
                     .title = "Midnight City",
                     .subtitle = "M83",
                     .duration = 243,
                     .remaining = 156,
                     .playing = playing,
                     .canControl = canControl};
}

// The controller on a full fake platform, launched on a plain display unless the test changes
// the screens first. Queues and timers run only when the test says so.
class AppFixture {
public:
    // `realServices` may put real services in place of fakes before the controller is made.
    explicit AppFixture(std::vector<std::string> arguments = {"noctavel"},
                        std::vector<platform::Screen> screens = {plainScreen()},
                        const std::function<void(platform::Services&)>& realServices = {}) {
        fake.screens.list = std::move(screens);
        if (realServices) {
            auto services = fake.fakeServices();
            realServices(services);
            platform::install(services);
        }
        app = NotchApp::make(arguments);
        panel = fake.panels.last;
    }

    void launch() {
        app->didFinishLaunching();
        settle();
    }

    // Runs every queued task, the media read and its hand-back included.
    void settle() { fake.dispatch.runUntilIdle(); }

    // Moves both clocks and fires what falls due (the refresh timer, delayed steps).
    void advance(double seconds) { fake.dispatch.advance(seconds); }

    platform::fake::FakeDisplayLink* link() const { return panel->link(); }

    // Runs the action of the status menu's row with this title, as a click on it does; false
    // when the menu has no such row.
    bool choose(const std::string& title) {
        for (const auto& item : app->statusMenu().items)
            if (item.title == title && item.enabled()) {
                item.action();
                return true;
            }
        return false;
    }

    // Lets the alert on screen run its 4.5 s and go, frames and timers running meanwhile.
    void letAlertEnd() { run(4.6); }

    // One display frame now, if the link runs.
    bool tick() { return link()->tick(fake.clock.mediaTime()); }

    // Frames at 60 per second for the given time, while the link runs, with the work queued
    // between frames done and the timers that fall due fired; returns how many frames ran.
    int run(double seconds) {
        int frames = 0;
        for (double t = 0; t < seconds; t += 1.0 / 60) {
            advance(1.0 / 60);
            settle();
            if (tick())
                ++frames;
        }
        return frames;
    }

    platform::fake::FakePlatform fake;
    std::shared_ptr<NotchApp> app;
    platform::fake::FakePanelWindow* panel = nullptr;
};

} // namespace app_test

/*
 * Builds a fake Spotify for reader tests: an entry in the fake workspace plus a tree of
 * accessibility elements that readers can walk. Pressing a seek item in the menu runs moveSlider,
 * which changes the same slider element that position() reads, so a test sees the effect of a
 * press as a reader would. The elements are public and shared, and tests may alter them at any
 * time. spotifyInfo builds the matching player notification separately and does not touch the
 * tree.
 */
#pragma once

#include "platform/fake/FakePlatform.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace media_test {

using namespace std::string_literals;
using platform::ElementRef;
using platform::fake::FakeElement;

inline constexpr pid_t spotifyPid = 12;
// A 22-character Spotify id.
inline const std::string trackID = "4uLU6hMCjMI75M1A2tKUQC";
inline const std::string otherTrackID = "7ouMYWpwJ422jRcDASZB7P";

// Spotify's interface as the readers see it: a "Playback" menu and a window whose now-playing
// bar holds the title and artist links and the position slider (milliseconds). "Seek Forward"
// and "Seek Backward" move the slider by 5 s, unless the test says otherwise.
class FakeSpotify {
public:
    // Duration and position are in seconds and are stored on the slider times 1000: the defaults
    // give a maximum of 200000 and a value of 10000.
    explicit FakeSpotify(platform::fake::FakePlatform& platform, double duration = 200,
                         double position = 10)
        : platform_(platform) {
        platform.workspace.add(spotifyPid, "com.spotify.client"s, "Spotify"s);
        application = platform.accessibility.addApplication(spotifyPid);

        auto menuBar = std::make_shared<FakeElement>();
        application->set("AXMenuBar", ElementRef(menuBar));
        menuBar->addChild({{"AXTitle", "File"s}});
        auto playback = menuBar->addChild({{"AXTitle", "Playback"s}});
        menu = playback->addChild({{"AXRole", "AXMenu"s}});
        for (const char* title :
             {"Play/Pause", "Next", "Previous", "Seek Forward", "Seek Backward"})
            addMenuItem(title);
        // These actions keep a pointer to this object, so it must not be moved, and must still
        // exist whenever one of the two items is pressed.
        menuItem("Seek Forward")->onAction("AXPress", [this] { moveSlider(+5); });
        menuItem("Seek Backward")->onAction("AXPress", [this] { moveSlider(-5); });

        window = std::make_shared<FakeElement>(FakeElement::Attributes{{"AXRole", "AXWindow"s}});
        application->set("AXWindows", std::vector<ElementRef>{window});
        auto main = window->addChild({{"AXRole", "AXGroup"s}, {"AXTitle", "Home"s}});
        // A slider outside the now-playing bar, and earlier in the tree. A reader that takes the
        // first slider it meets gets 40 of 100 instead of the playback position.
        main->addChild({{"AXRole", "AXSlider"s}, {"AXMaxValue", 100.0}, {"AXValue", 40.0}});
        bar = window->addChild({{"AXRole", "AXGroup"s}, {"AXDOMIdentifier", "now-playing-bar"s}});
        auto left = bar->addChild({{"AXRole", "AXGroup"s}});
        titleLink = left->addChild({{"AXRole", "AXLink"s},
                                    {"AXTitle", "Midnight City"s},
                                    {"AXURL", "https://open.spotify.com/track/" + trackID}});
        artistLink =
            left->addChild({{"AXRole", "AXLink"s},
                            {"AXTitle", "M83"s},
                            {"AXURL", "https://open.spotify.com/artist/63MQldklfxkjYDoUE4Tppz"s}});
        slider = bar->addChild({{"AXRole", "AXSlider"s},
                                {"AXMaxValue", duration * 1000},
                                {"AXValue", position * 1000}});
    }

    std::shared_ptr<FakeElement> addMenuItem(const std::string& title, bool enabled = true) {
        // The new item goes at the end of the menu. With a title that is already there, menuItem
        // still returns the older one.
        return menu->addChild(
            {{"AXRole", "AXMenuItem"s}, {"AXTitle", title}, {"AXEnabled", enabled}});
    }

    // The first menu item with that title.
    std::shared_ptr<FakeElement> menuItem(const std::string& title) const {
        auto items = menu->read("AXChildren");
        for (const auto& item : std::get<std::vector<ElementRef>>(*items)) {
            auto fake = std::dynamic_pointer_cast<FakeElement>(item);
            if (fake->read("AXTitle") == platform::AccessibilityValue(title))
                return fake;
        }
        // Callers that use the result directly, as the constructor does, must ask for a title that
        // was added.
        return nullptr;
    }

    // Needs a slider value that is present and a double; a test that removes it or changes its
    // type cannot call this or the default seek move.
    double position() const { return std::get<double>(*slider->read("AXValue")) / 1000; }
    void setPosition(double seconds) { slider->set("AXValue", seconds * 1000); }

    // The press is counted before anything else, so it counts even when afterSeekPress takes over
    // and the slider stays where it is.
    void moveSlider(double seconds) {
        ++presses;
        if (afterSeekPress) {
            afterSeekPress();
            return;
        }
        // The end is read from the slider at each press, so a test may change it. With 200
        // seconds, a press forward at 198 stops at 200, and one back at 3 stops at 0.
        const double duration = std::get<double>(*slider->read("AXMaxValue")) / 1000;
        setPosition(std::clamp(position() + seconds, 0.0, duration));
    }

    platform::fake::FakePlatform& platform_;
    std::shared_ptr<FakeElement> application;
    std::shared_ptr<FakeElement> menu;
    std::shared_ptr<FakeElement> window;
    std::shared_ptr<FakeElement> bar;
    std::shared_ptr<FakeElement> titleLink;
    std::shared_ptr<FakeElement> artistLink;
    std::shared_ptr<FakeElement> slider;
    int presses = 0; // seek presses
    // Replaces the 5-second move of each seek press.
    std::function<void()> afterSeekPress;
};

// A notification of Spotify playing (or in another state) a track.
inline platform::UserInfo spotifyInfo(const std::string& id = "spotify:track:" + trackID,
                                      const std::string& name = "Midnight City",
                                      const std::string& state = "Playing", double position = 30,
                                      double durationMs = 200000) {
    // The duration goes in as milliseconds, 200000 for the 200 seconds the fake window has by
    // default. The position is passed on unscaled.
    return {{"Track ID", id},
            {"Name", name},
            {"Artist", "M83"s},
            {"Duration", durationMs},
            {"Playback Position", position},
            {"Player State", state}};
}

} // namespace media_test

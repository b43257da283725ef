// MediaSource::read() while Spotify plays, on the fake services: the arbitration, the stored
// notification extrapolated, and (in the second case) the paced walk of Spotify's window that
// runs when no notification has been seen.
#include "media/MediaSource.h"
#include "platform/fake/FakePlatform.h"

#include <benchmark/benchmark.h>

using namespace std::string_literals;
using platform::ElementRef;
using platform::fake::FakeElement;

namespace {

constexpr pid_t spotifyPid = 12;

struct PlayingSpotify {
    PlayingSpotify() {
        fake.accessibility.trusted = true;
        fake.workspace.add(spotifyPid, "com.spotify.client"s, "Spotify"s);
        fake.audioSystem.processList = {{spotifyPid, true, std::nullopt}};
        // The window a walk would search: some groups around the now-playing bar.
        auto application = fake.accessibility.addApplication(spotifyPid);
        auto window =
            std::make_shared<FakeElement>(FakeElement::Attributes{{"AXRole", "AXWindow"s}});
        application->set("AXWindows", std::vector<ElementRef>{window});
        for (int i = 0; i < 40; ++i)
            window->addChild({{"AXRole", "AXGroup"s}})->addChild({{"AXRole", "AXButton"s}});
        auto bar = window->addChild({{"AXRole", "AXGroup"s}, {"AXTitle", "Now playing bar"s}});
        bar->addChild({{"AXRole", "AXLink"s},
                       {"AXTitle", "Midnight City"s},
                       {"AXURL", "https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC"s}});
        bar->addChild({{"AXRole", "AXLink"s},
                       {"AXTitle", "M83"s},
                       {"AXURL", "https://open.spotify.com/artist/63MQldklfxkjYDoUE4Tppz"s}});
        bar->addChild({{"AXRole", "AXSlider"s}, {"AXMaxValue", 243000.0}, {"AXValue", 30000.0}});
    }
    platform::fake::FakePlatform fake;
    MediaSource source;
};

void ReadPlayingSpotifyFromItsNotification(benchmark::State& state) {
    PlayingSpotify stage;
    stage.source.receiveSpotify(
        SpotifyPlayback::fromUserInfo({{"Track ID", "spotify:track:4uLU6hMCjMI75M1A2tKUQC"s},
                                       {"Name", "Midnight City"s},
                                       {"Artist", "M83"s},
                                       {"Duration", 243000.0},
                                       {"Playback Position", 30.0},
                                       {"Player State", "Playing"s}}),
        false);
    for (auto _ : state) {
        auto item = stage.source.read();
        benchmark::DoNotOptimize(item);
    }
}
BENCHMARK(ReadPlayingSpotifyFromItsNotification);

// Every read walks the window: the pace is forced open so each iteration pays for a walk.
void ReadPlayingSpotifyFromItsWindow(benchmark::State& state) {
    PlayingSpotify stage;
    for (auto _ : state) {
        stage.source.forgetSpotifyState();
        auto item = stage.source.read();
        benchmark::DoNotOptimize(item);
    }
}
BENCHMARK(ReadPlayingSpotifyFromItsWindow);

} // namespace

BENCHMARK_MAIN();

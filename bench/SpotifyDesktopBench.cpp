// The stand-in Spotify through the real MPRIS services: a read while it plays, a track change
// from the player to the panel, and a seek from 10 s to 100 s from the panel's request to the
// player being there and the panel showing it. Needs dbus-daemon, pulseaudio and python3-gi.

#include "media/MediaSource.h"
#include "tests/app/SpotifyDesktop.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>

using namespace testing_support;

namespace {

constexpr const char* trackPath = "/com/spotify/track/4uLU6hMCjMI75M1A2tKUQC";
// Presses within a burst come 22 ms apart; between bursts the slider is polled first (45 ms
// at least). A busy machine stretches the first, so only a longer gap counts.
constexpr double burstGap = 0.06;

// The bursts among the seek presses that arrived after `since`.
int burstsSince(const FakeSpotify& spotify, double since) {
    int bursts = 0;
    double last = -1;
    for (const auto& [at, call] : spotify.timedCalls()) {
        if (at < since || !call.starts_with("Seek "))
            continue;
        if (last < 0 || at - last > burstGap)
            ++bursts;
        last = at;
    }
    return bursts;
}

int seekPressesSince(const FakeSpotify& spotify, double since) {
    int presses = 0;
    for (const auto& [at, call] : spotify.timedCalls())
        presses += at >= since && call.starts_with("Seek ");
    return presses;
}

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

constexpr const char* titles[] = {"Never Gonna Give You Up", "Take On Me", "Mr. Brightside"};

// False, with the benchmark skipped, when the bus, audio server or stand-in could not start.
bool peersStarted(benchmark::State& state, const SpotifyDesktop& desktop) {
    if (desktop.peersReady())
        return true;
    const auto missing = SpotifyDesktop::missingPeer();
    state.SkipWithError(missing ? missing->c_str()
                                : "the private bus or audio server did not start");
    return false;
}

// Launches the controller and waits for it to show the stand-in's first track.
bool controllerShowsFirstTrack(benchmark::State& state, SpotifyDesktop& desktop) {
    if (!peersStarted(state, desktop))
        return false;
    desktop.start();
    if (pumpUntil([&] { return desktop.shows(titles[0]); }, 20))
        return true;
    state.SkipWithError("the panel never showed the track");
    return false;
}

// Everything a read touches is kept current by events: no bus or audio server round trip.
void ReadPlayingSpotify(benchmark::State& state) {
    SpotifyDesktop desktop;
    if (!peersStarted(state, desktop))
        return;
    desktop.installServices();
    MediaSource source;
    auto subscription = platform::services().playbackNotifications->observeSpotify(
        [&](const platform::UserInfo& info) {
            source.receiveSpotify(SpotifyPlayback::fromUserInfo(info), false);
        });
    const bool playing = pumpUntil(
        [&] {
            const auto item = source.read();
            return item && item->title == titles[0] && item->playing;
        },
        20);
    if (!playing) {
        state.SkipWithError("the read never showed the playing track");
        return;
    }
    for (auto _ : state) {
        auto item = source.read();
        benchmark::DoNotOptimize(item);
    }
}
BENCHMARK(ReadPlayingSpotify)->Unit(benchmark::kMicrosecond);

// From the player's change on the bus (it answers the "Next" call, then signals) to the panel
// showing the new track.
void TrackChangeToShownItem(benchmark::State& state) {
    SpotifyDesktop desktop;
    if (!controllerShowsFirstTrack(state, desktop))
        return;
    int track = 0;
    for (auto _ : state) {
        track = (track + 1) % 3;
        desktop.spotify->press("Next");
        if (!pumpUntil([&] { return desktop.shows(titles[track]); }, 5)) {
            state.SkipWithError("the panel did not follow");
            break;
        }
    }
}
BENCHMARK(TrackChangeToShownItem)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

void SeekTenToOneHundredSeconds(benchmark::State& state) {
    SpotifyDesktop desktop;
    if (!controllerShowsFirstTrack(state, desktop))
        return;
    auto& spotify = *desktop.spotify;
    const auto shownPosition = [&] {
        const auto& item = desktop.shown();
        return item ? desktop.app->notch().displayedElapsed(*item) : -1;
    };

    int mostBursts = 0;
    int mostPresses = 0;
    for (auto _ : state) {
        state.PauseTiming();
        spotify.setPosition(trackPath, 10);
        pumpUntil([&] { return shownPosition() >= 0 && shownPosition() < 12; });
        // Past the hold of the previous seek, so the panel shows what the player reports.
        pumpUntil([] { return false; }, 0.7);
        const double start = steadySeconds();
        state.ResumeTiming();

        desktop.app->notch().onSeek(100);
        const bool arrived = pumpUntil(
            [&] {
                return std::abs(spotify.position() - 100) < 5 &&
                       std::abs(shownPosition() - spotify.position()) < 1;
            },
            10);

        state.PauseTiming();
        if (!arrived) {
            state.SkipWithError("the seek did not arrive");
            break;
        }
        mostBursts = std::max(mostBursts, burstsSince(spotify, start));
        mostPresses = std::max(mostPresses, seekPressesSince(spotify, start));
        state.ResumeTiming();
    }
    state.counters["most_bursts"] = mostBursts;
    state.counters["most_presses"] = mostPresses;
}
BENCHMARK(SeekTenToOneHundredSeconds)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

BENCHMARK_MAIN();

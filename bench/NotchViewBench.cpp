// The notch view's per-frame costs: the tick at rest and in motion (time and heap allocations),
// and a tick plus a full draw on a double-density picture, at rest and while opening and
// closing.
#include "bench/AllocationCounter.h"
#include "notch/NotchView.h"
#include "platform/ImageCanvas.h"
#include "platform/fake/FakePlatform.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <memory>
#include <time.h>
#include <vector>

namespace {

constexpr double frame = 1.0 / 120;
constexpr Point farAway{-1000, -1000};

MediaItem song(bool playing, platform::ImageRef artwork = nullptr) {
    return MediaItem{.identity = "spotify:track:bench",
                     .bundle = "com.spotify.client",
                     .title = "Midnight City",
                     .subtitle = "M83",
                     .duration = 243,
                     .remaining = 156,
                     .playing = playing,
                     .canControl = true,
                     .artwork = std::move(artwork)};
}

// A 640 × 640 cover, the size players commonly hand over: a gradient, so it is not one colour.
platform::ImageRef coverArt() {
    constexpr int side = 640;
    auto image = std::make_shared<platform::Image>();
    image->width = side;
    image->height = side;
    image->pixels.resize(side * side);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const auto r = static_cast<std::uint32_t>(x * 255 / (side - 1));
            const auto g = static_cast<std::uint32_t>(y * 255 / (side - 1));
            image->pixels[static_cast<size_t>(y * side + x)] =
                0xFF000000u | r << 16 | g << 8 | 0x40;
        }
    }
    return image;
}

// A view on the fake platform, ticked on the fake media clock.
class Bench {
public:
    Bench() {
        view.iconProvider = [](const std::string&) { return platform::ImageRef(); };
    }

    void tick(Point pointer = farAway) {
        platform.clock.advance(frame);
        view.tick(platform.clock.mediaTime(), pointer, true);
    }

    void settle(Point pointer = farAway) {
        platform.appearance.setReduceMotion(true);
        tick(pointer);
        platform.appearance.setReduceMotion(false);
        for (int i = 0; i < 4; ++i)
            tick(pointer);
    }

    void expandedWithMediaAndActivities(bool playing) {
        view.setMedia(song(playing));
        // The timer is paused: a running one would finish during a long run and rebuild the
        // rows.
        view.activities = {LiveActivity{.id = "tea",
                                        .title = "Tea",
                                        .symbol = "timer",
                                        .duration = 300,
                                        .pausedRemaining = 200},
                           LiveActivity{.id = "external.backup",
                                        .title = "Backup",
                                        .detail = "Uploading photos",
                                        .symbol = "bolt.horizontal.circle",
                                        .progress = 0.62}};
        view.presented = true;
        view.expanded = true;
    }

    platform::fake::FakePlatform platform;
    NotchView view;
};

// This thread's processor time in milliseconds: frames are timed by the work they do, so other
// programs sharing the machine do not show up as slow frames.
double threadMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}

void reportAllocations(benchmark::State& state, std::uint64_t before, bool mustBeZero) {
    const std::uint64_t made = bench::allocationCount() - before;
    state.counters["allocs/iter"] =
        benchmark::Counter(static_cast<double>(made), benchmark::Counter::kAvgIterations);
    if (mustBeZero && made != 0)
        state.SkipWithError("the tick allocated");
}

void BM_TickRestingExpanded(benchmark::State& state) {
    Bench bench;
    bench.expandedWithMediaAndActivities(false);
    bench.settle();
    const auto requests = bench.view.redrawRequests();
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state)
        bench.tick();
    reportAllocations(state, before, true);
    if (bench.view.redrawRequests() != requests)
        state.SkipWithError("a resting panel asked to be redrawn");
}
BENCHMARK(BM_TickRestingExpanded);

void BM_TickRestingCompact(benchmark::State& state) {
    Bench bench;
    bench.view.setMedia(song(false));
    bench.view.presented = true;
    bench.settle();
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state)
        bench.tick();
    reportAllocations(state, before, true);
}
BENCHMARK(BM_TickRestingCompact);

// Opening and closing without ever settling, with the pointer going in and out of the hover
// area and the bars playing: every spring and glyph moves on every frame.
void BM_TickMoving(benchmark::State& state) {
    Bench bench;
    bench.view.setMedia(song(true));
    bench.view.activities = {LiveActivity{.id = "external.job",
                                          .title = "Job",
                                          .detail = "Working",
                                          .symbol = "bolt.horizontal.circle",
                                          .progress = 0.5}};
    bench.view.presented = true;
    bench.settle();
    const Point overBars{334, 16};
    // Warm up one full cycle so every kept buffer has its size.
    for (int i = 0; i < 80; ++i) {
        bench.view.expanded = (i / 20) % 2 == 0;
        bench.tick(i % 10 < 5 ? overBars : farAway);
    }
    int frameIndex = 0;
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state) {
        bench.view.expanded = (frameIndex / 20) % 2 == 0;
        bench.tick(frameIndex % 10 < 5 ? overBars : farAway);
        ++frameIndex;
    }
    reportAllocations(state, before, true);
    if (!bench.view.rowButtons().empty())
        state.SkipWithError("the panel settled: the benchmark no longer measures motion");
}
BENCHMARK(BM_TickMoving);

// The open panel with media, two activities and the progress bubble under the pointer, on a
// 2× picture of the whole view (984 × 896 pixels).
void BM_TickAndDrawExpanded2x(benchmark::State& state) {
    Bench bench;
    bench.expandedWithMediaAndActivities(false);
    bench.settle();
    const Rect track = bench.view.scrubber().frame();
    const Point overTrack{track.x + track.width * 0.6, track.midY()};
    bench.tick(overTrack);
    auto picture = platform::makeImageCanvas(NotchView::frameWidth, NotchView::frameHeight, 2);
    bench.view.draw(picture->canvas());
    for (auto _ : state) {
        bench.tick(overTrack);
        bench.view.draw(picture->canvas());
    }
    if (!bench.view.hoverFraction())
        state.SkipWithError("the bubble is not shown");
}
BENCHMARK(BM_TickAndDrawExpanded2x)->Unit(benchmark::kMicrosecond);

// The compact panel of a playing item: the bars move on every frame.
void BM_TickAndDrawCompactMoving2x(benchmark::State& state) {
    Bench bench;
    bench.view.setMedia(song(true));
    bench.view.presented = true;
    bench.settle();
    auto picture = platform::makeImageCanvas(NotchView::frameWidth, NotchView::frameHeight, 2);
    bench.view.draw(picture->canvas());
    const auto requests = bench.view.redrawRequests();
    for (auto _ : state) {
        bench.tick();
        bench.view.draw(picture->canvas());
    }
    if (bench.view.redrawRequests() - requests < static_cast<std::uint64_t>(state.iterations()))
        state.SkipWithError("the bars are not moving");
}
BENCHMARK(BM_TickAndDrawCompactMoving2x)->Unit(benchmark::kMicrosecond);

// The panel opening and closing with artwork, ticked and drawn on a 2× picture: 600 frames per
// iteration, each timed on its own, since a frame budget is about the slow frames, not the mean.
// The panel turns around every 45 frames, before it settles, so every frame moves it.
void BM_TickAndDrawOpenClose2x(benchmark::State& state) {
    constexpr int framesPerIteration = 600;
    constexpr int framesPerTurn = 45;
    Bench bench;
    bench.view.setMedia(song(true, coverArt()));
    bench.view.presented = true;
    bench.settle();
    auto picture = platform::makeImageCanvas(NotchView::frameWidth, NotchView::frameHeight, 2);
    const auto frameAt = [&](int index) {
        bench.view.expanded = (index / framesPerTurn) % 2 == 0;
        bench.tick();
        bench.view.draw(picture->canvas());
    };
    // One warm-up cycle: fonts, layouts, symbols and the reduced artwork are made once.
    for (int i = 0; i < 2 * framesPerTurn; ++i)
        frameAt(i);

    std::vector<double> milliseconds;
    milliseconds.reserve(framesPerIteration * 64);
    int stillFrames = 0;
    Rect previous = bench.view.visibleFrame();
    for (auto _ : state) {
        for (int i = 0; i < framesPerIteration; ++i) {
            const double start = threadMilliseconds();
            frameAt(i);
            milliseconds.push_back(threadMilliseconds() - start);
            const Rect panel = bench.view.visibleFrame();
            stillFrames += panel == previous ? 1 : 0;
            previous = panel;
        }
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    const auto percentile = [&](double p) {
        const auto index = static_cast<size_t>(p * static_cast<double>(milliseconds.size() - 1));
        return milliseconds[index];
    };
    state.counters["p50_ms"] = percentile(0.50);
    state.counters["p99_ms"] = percentile(0.99);
    state.counters["max_ms"] = milliseconds.back();
    if (stillFrames * 20 > static_cast<int>(milliseconds.size()))
        state.SkipWithError("the panel stood still: the benchmark no longer measures motion");
}
BENCHMARK(BM_TickAndDrawOpenClose2x)->Unit(benchmark::kMillisecond)->MinTime(1);

// One second of frames at 120 Hz on a resting panel: how many redraws it asks for (none).
void BM_RestingRedrawRequestsPerSecond(benchmark::State& state) {
    Bench bench;
    bench.expandedWithMediaAndActivities(false);
    bench.settle();
    std::uint64_t requests = 0;
    for (auto _ : state) {
        const auto before = bench.view.redrawRequests();
        for (int i = 0; i < 120; ++i)
            bench.tick();
        requests += bench.view.redrawRequests() - before;
    }
    state.counters["redraws/s"] =
        benchmark::Counter(static_cast<double>(requests), benchmark::Counter::kAvgIterations);
    if (requests != 0)
        state.SkipWithError("a resting panel asked to be redrawn");
}
BENCHMARK(BM_RestingRedrawRequestsPerSecond);

} // namespace

BENCHMARK_MAIN();

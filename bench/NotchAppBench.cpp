// The controller's frame loop: one frame (the decision and the view's tick) on a resting panel,
// in time and heap allocations.
#include "app/NotchApp.h"
#include "bench/AllocationCounter.h"
#include "platform/fake/FakePlatform.h"
#include "tests/app/NotchAppTestSupport.h"

#include <benchmark/benchmark.h>

namespace {

void BM_FrameResting(benchmark::State& state) {
    platform::fake::FakePlatform fake;
    fake.screens.list = {app_test::notchScreen()};
    fake.pointer.position = Point{200, 200};
    auto app = NotchApp::make({"noctavel"});
    app->didFinishLaunching();
    fake.dispatch.runUntilIdle();
    app->updateMenuBarFit(MenuBarFit::expanded);
    // A paused timer and a progress item: the compact panel stays up and nothing moves.
    app->openURLs({"mirelight://update?id=build&title=Build&progress=0.5"});
    auto* link = fake.panels.last->link();
    // The alert that greets the activity runs its 4.5 s and goes, the refresh running meanwhile.
    for (int i = 0; i < 5 * 120; ++i) {
        fake.dispatch.advance(1.0 / 120);
        fake.dispatch.runUntilIdle();
        link->tick(fake.clock.mediaTime());
    }
    if (app->notch().alert)
        state.SkipWithError("the alert is still shown");
    for (int i = 0; i < 240; ++i) {
        fake.clock.advance(1.0 / 120);
        link->tick(fake.clock.mediaTime());
    }
    const auto redraws = app->notch().redrawRequests();
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state) {
        fake.clock.advance(1.0 / 120);
        link->tick(fake.clock.mediaTime());
    }
    const std::uint64_t made = bench::allocationCount() - before;
    state.counters["allocs/iter"] =
        benchmark::Counter(static_cast<double>(made), benchmark::Counter::kAvgIterations);
    if (made != 0)
        state.SkipWithError("a resting frame allocated");
    if (!fake.panels.last->visible() || link->paused())
        state.SkipWithError("the panel is not shown: the benchmark measures nothing");
    if (app->notch().redrawRequests() != redraws)
        state.SkipWithError("a resting panel asked to be redrawn");
}
BENCHMARK(BM_FrameResting);

} // namespace

BENCHMARK_MAIN();

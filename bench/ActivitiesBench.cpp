#include "activities/Activities.h"
#include "bench/AllocationCounter.h"
#include "platform/fake/FakePlatform.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <string>

namespace {

// What a build tool posts many times a second while it runs.
const std::string updateURL = "mirelight://update?id=build-42&title=Compiling&progress=0.42&"
                              "detail=Step%203%20of%207";

void reportAllocations(benchmark::State& state, std::uint64_t before) {
    state.counters["allocs/iter"] = benchmark::Counter(
        static_cast<double>(bench::allocationCount() - before), benchmark::Counter::kAvgIterations);
}

// `others` timers besides the external activity being updated; each update saves them all.
void BM_UpdateFromURL(benchmark::State& state) {
    platform::fake::FakePlatform fake;
    Activities store(&fake.defaults);
    for (int64_t i = 0; i < state.range(0); ++i)
        store.startTimer("Timer", 600);
    store.updateFromURL(updateURL);
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state) {
        auto announcement = store.updateFromURL(updateURL);
        benchmark::DoNotOptimize(announcement);
    }
    reportAllocations(state, before);
    if (store.items.size() != static_cast<size_t>(state.range(0)) + 1)
        state.SkipWithError("the update was not applied");
}
// Alone in the list, beside a few timers, and in a full list of 30.
BENCHMARK(BM_UpdateFromURL)->Arg(0)->Arg(3)->Arg(29);

// Rejected input costs no save: the price of a malformed URL.
void BM_RejectedURL(benchmark::State& state) {
    platform::fake::FakePlatform fake;
    Activities store(&fake.defaults);
    const std::string url = "mirelight://update?id=build%2042&title=Compiling";
    for (auto _ : state) {
        auto announcement = store.updateFromURL(url);
        benchmark::DoNotOptimize(announcement);
    }
    if (fake.defaults.writes() != 0)
        state.SkipWithError("a rejected URL was saved");
}
BENCHMARK(BM_RejectedURL);

} // namespace

BENCHMARK_MAIN();

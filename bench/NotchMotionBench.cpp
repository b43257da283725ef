#include "bench/AllocationCounter.h"
#include "notch/NotchMotion.h"
#include "tests/support/NotchMotionStates.h"

#include <benchmark/benchmark.h>
#include <cstdint>

namespace {

using testing_support::frame;

// Reports allocations per iteration and fails the run if there were any: the frame loop must not
// touch the heap.
void reportAllocations(benchmark::State& state, std::uint64_t before) {
    const std::uint64_t made = bench::allocationCount() - before;
    state.counters["allocs/iter"] =
        benchmark::Counter(static_cast<double>(made), benchmark::Counter::kAvgIterations);
    if (made != 0)
        state.SkipWithError("NotchMotion::update allocated");
}

void BM_UpdateAllMoving(benchmark::State& state) {
    const NotchMotion start = testing_support::midFlight();
    NotchMotion motion = start;
    double elapsed = frame;
    bool expanded = true;
    benchmark::DoNotOptimize(elapsed);
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state) {
        // Restarting from the same mid-flight state keeps every spring moving; flipping the flags
        // alternates between the two springs of each value.
        motion = start;
        expanded = !expanded;
        motion.update(expanded, 299, 32, expanded, expanded, elapsed, false, expanded);
        benchmark::DoNotOptimize(motion);
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_UpdateAllMoving);

void BM_UpdateAllAtRest(benchmark::State& state) {
    NotchMotion motion{.presence = SpringValue(1),
                       .openness = SpringValue(1),
                       .height = SpringValue(299),
                       .mediaPlacement = SpringValue(1),
                       .hover = SpringValue(0),
                       .meter = SpringValue(1)};
    double elapsed = frame;
    double panelHeight = 299;
    benchmark::DoNotOptimize(elapsed);
    benchmark::DoNotOptimize(panelHeight);
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state) {
        motion.update(true, panelHeight, 32, false, true, elapsed, false, true);
        benchmark::DoNotOptimize(motion);
    }
    reportAllocations(state, before);
    if (!(motion.openness == SpringValue(1) && motion.height == SpringValue(299)))
        state.SkipWithError("the resting springs moved");
}
BENCHMARK(BM_UpdateAllAtRest);

} // namespace

BENCHMARK_MAIN();

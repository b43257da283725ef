// The generic item of a sounding application with its window title read over the real
// accessibility bus: a GTK window on a private desktop (Xvfb, session bus, at-spi-bus-launcher).
// Reports the AT-SPI round trips per read beside the time.

#include "media/MediaSource.h"
#include "platform/Services.h"
#include "platform/fake/MemoryDefaults.h"
#include "platform/linux/LinuxAccessibility.h"
#include "platform/linux/MprisWatcher.h"
#include "tests/platform/AccessibleDesktop.h"

#include <benchmark/benchmark.h>

using namespace testing_support;

namespace {

// Setup runs from the desktop to the window to the installed services, and only then is the read
// timed. A failure on the way skips the benchmark with its reason.
void GenericItemWithWindowTitle(benchmark::State& state) {
    if (auto missing = AccessibleDesktop::missing(); !missing.empty()) {
        state.SkipWithError(missing.c_str());
        return;
    }
    AccessibleDesktop desktop;
    TemporaryDirectory events;
    if (!desktop.ready()) {
        state.SkipWithError("the accessibility bus did not start");
        return;
    }
    auto window = desktop.startWindow("Benchmark Window", events.path() / "events");
    platform::linux_impl::MprisWatcher players({desktop.sessionAddress()});
    platform::linux_impl::LinuxAccessibility accessibility(players);
    platform::fake::MemoryDefaults defaults;
    accessibility.useDefaults(&defaults);
    defaults.setValue("accessibilityAllowed", true);
    platform::Services set;
    set.defaults = &defaults;
    set.accessibility = &accessibility;
    platform::install(set);

    MediaSource source;
    const platform::RunningApplication application{window->pid(), "org.example.radio", "Radio"};
    // The window reaches the bus some time after its process starts, so the read is repeated until
    // the title matches. The first reads therefore fall outside the timing.
    const bool shown = eventually([&] {
        auto item = source.genericPlayer(application, true);
        return item && item->title == "Benchmark Window";
    });
    if (!shown) {
        state.SkipWithError("the window did not appear on the accessibility bus");
        platform::install({});
        return;
    }
    // Taken after the polling, so its round trips don't count. With kAvgIterations, 12 more trips
    // over 4 iterations report 3.
    const long before = accessibility.accessibilityBus().roundTrips();
    for (auto _ : state) {
        auto item = source.genericPlayer(application, true);
        benchmark::DoNotOptimize(item);
    }
    state.counters["round_trips"] =
        benchmark::Counter(double(accessibility.accessibilityBus().roundTrips() - before),
                           benchmark::Counter::kAvgIterations);
    // The installed set points at locals of this function, so it is replaced before they are
    // destroyed. The first two early returns come before the install and need no such step.
    platform::install({});
}
// Real time, because the read waits for replies from other processes, which this thread's CPU time
// would leave out.
BENCHMARK(GenericItemWithWindowTitle)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

// What the main thread pays when a build posts its progress many times a second: each
// activity URL saves the whole list through the real preferences file.
#include "activities/Activities.h"
#include "platform/fake/FakePlatform.h"
#include "platform/linux/FileDefaults.h"
#include "tests/support/TemporaryDirectory.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::linux_impl::FileDefaults;

using testing_support::TemporaryDirectory;

constexpr int progressSteps = 1000;

double progressAt(int step) {
    return static_cast<double>(step % progressSteps) / progressSteps;
}

std::vector<std::string> progressURLs() {
    std::vector<std::string> urls;
    for (int step = 0; step < progressSteps; ++step)
        urls.push_back("mirelight://update?id=build&title=Build&progress=" +
                       std::to_string(progressAt(step)));
    return urls;
}

// The progress the file holds for the build's activity (ids from URLs are stored as
// "external.<id>"); -1 when it holds none.
double savedProgress(const fs::path& file) {
    const std::optional<nlohmann::json> list = FileDefaults(file).value(Activities::defaultsKey);
    if (!list || !list->is_array())
        return -1;
    for (const nlohmann::json& activity : *list)
        if (activity.value("id", "") == "external.build")
            return activity.value("progress", -1.0);
    return -1;
}

double percentile(std::vector<double>& samples, double fraction) {
    if (samples.empty())
        return 0;
    const auto rank = static_cast<size_t>(fraction * static_cast<double>(samples.size() - 1));
    std::nth_element(samples.begin(), samples.begin() + static_cast<long>(rank), samples.end());
    return samples[rank];
}

// `others` timers share the list with the build's activity; every update saves them all.
void BM_UpdateFromURLThroughFileDefaults(benchmark::State& state) {
    platform::fake::FakePlatform fake;
    TemporaryDirectory directory;
    if (directory.path().empty()) {
        state.SkipWithError("cannot create a temporary directory");
        return;
    }
    const fs::path file = directory.path() / "noctavel" / "defaults.json";
    FileDefaults defaults(file);
    Activities store(&defaults);
    for (int64_t i = 0; i < state.range(0); ++i)
        store.startTimer("Timer", 600);

    const std::vector<std::string> urls = progressURLs();
    std::vector<double> microseconds;
    microseconds.reserve(static_cast<size_t>(state.max_iterations));
    int step = 0;
    for (auto _ : state) {
        const std::string& url = urls[static_cast<size_t>(++step % progressSteps)];
        const auto start = std::chrono::steady_clock::now();
        auto announcement = store.updateFromURL(url);
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(announcement);
        microseconds.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }

    // Past the loop nothing is timed: wait for the writer and check what it left on disk.
    defaults.flush();
    if (std::abs(savedProgress(file) - progressAt(step)) > 1e-6)
        state.SkipWithError("the last update did not reach the file");
    state.counters["p50_us"] = percentile(microseconds, 0.50);
    state.counters["p99_us"] = percentile(microseconds, 0.99);
    state.counters["max_us"] = percentile(microseconds, 1.0);
}
// The build's activity alone, and beside a few timers.
BENCHMARK(BM_UpdateFromURLThroughFileDefaults)->Arg(0)->Arg(3)->Iterations(20000);

} // namespace

BENCHMARK_MAIN();

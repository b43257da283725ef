// The browser media service's reads and request handling, in process with the fake clock.
#include "bench/AllocationCounter.h"
#include "bridge/ChromeMedia.h"
#include "platform/fake/FakePlatform.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

namespace {

std::string sessionId(int n) {
    // 36 characters and the terminating null: 8 hex digits, 16 fixed characters, 12 hex digits.
    // The fixed 4 and 8 give the text the form of a version 4 UUID, and n = 3 gives
    // 00000003-0000-4000-8000-000000000003.
    char text[37];
    std::snprintf(text, sizeof(text), "%08X-0000-4000-8000-%012X", n, n);
    return text;
}

nlohmann::json state(int tab, bool playing) {
    return {{"tab", tab},
            {"id", "dQw4w9WgXcQ"},
            {"title", "A video title"},
            {"channel", "A channel"},
            {"time", 61.25},
            {"duration", 212.0},
            {"age", 0.01},
            {"rate", 1.0},
            {"playing", playing},
            {"previous", false},
            {"next", true}};
}

// A 16 × 16 favicon as the extension sends it (Base64 of a PNG).
const std::string favicon =
    "iVBORw0KGgoAAAANSUhEUgAAABAAAAAQCAYAAAAf8/"
    "9hAAAAGUlEQVR42mMwTjvznxLMMGrAqAGjBgwXAwAH1mQfRxfYEgAAAABJRU5ErkJggg==";

// `range(0)` sessions reporting, every fourth one playing.
void BM_ReadWithLiveSessions(benchmark::State& state) {
    platform::fake::FakePlatform fake;
    ChromeMedia media;
    for (int i = 0; i < state.range(0); ++i) {
        // The benchmark's parameter hides the helper of the same name, hence ::state. With 20
        // sessions, numbers 0, 4, 8, 12 and 16 play; a single session plays too.
        nlohmann::json request = {{"session", sessionId(i)}, {"state", ::state(i, i % 4 == 0)}};
        media.exchange(request.dump());
        // Spaces the reports 10 ms apart. The timed loop does not advance the clock, so the
        // sessions' ages do not depend on how long the benchmark runs.
        fake.clock.advance(0.01);
    }
    // The replies above are not looked at, so this read is what shows that a report was accepted.
    if (!media.read()) {
        state.SkipWithError("no session was stored");
        return;
    }
    for (auto _ : state) {
        auto item = media.read();
        benchmark::DoNotOptimize(item);
    }
}
BENCHMARK(BM_ReadWithLiveSessions)->Arg(1)->Arg(20);

// One typical request, with its unchanged favicon, from one of 20 sessions.
void BM_ExchangeTypicalRequest(benchmark::State& state) {
    platform::fake::FakePlatform fake;
    ChromeMedia media;
    for (int i = 0; i < 20; ++i) {
        nlohmann::json request = {{"session", sessionId(i)}, {"state", ::state(i, true)}};
        media.exchange(request.dump());
    }
    // Session 3 has already reported above, so this request comes from a known session.
    nlohmann::json request = {{"session", sessionId(3)},
                              {"state", ::state(3, true)},
                              {"audibleTab", {{"tab", 3}, {"icon", favicon}}}};
    // Serialised once, so the loop times the handling of the text and not its making.
    const std::string body = request.dump();
    // Sent once untimed, so that the favicon is already known when the loop repeats it.
    media.exchange(body);
    if (!media.audibleTab()) {
        state.SkipWithError("the favicon was refused");
        return;
    }
    // Taken after the setup, so its allocations are not counted; those for the replies are.
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state) {
        auto reply = media.exchange(body);
        benchmark::DoNotOptimize(reply);
    }
    state.counters["allocs/iter"] = benchmark::Counter(
        static_cast<double>(bench::allocationCount() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ExchangeTypicalRequest);

} // namespace

BENCHMARK_MAIN();

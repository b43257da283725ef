// MediaSource::read() against the Linux services with a real audio server holding 50 playback
// streams, and the whole `noctavel --check-media` process. Both need pulseaudio and pacat.

#include "media/AudioStatus.h"
#include "media/MediaSource.h"
#include "platform/fake/FakePlatform.h"
#include "platform/linux/LinuxMediaServices.h"
#include "tests/support/TemporaryPulseServer.h"

#include <benchmark/benchmark.h>
#include <sys/wait.h>

using namespace testing_support;

namespace {

constexpr int streamCount = 50;

struct Stage {
    Stage() {
        pacat = findProgram("pacat");
        if (!TemporaryPulseServer::binary() || !pacat)
            return;
        server.emplace(std::vector<TemporaryPulseServer::Sink>{{"speakers", "Speakers"}});
        if (!server->ready())
            return;
        // 49 anonymous players and one catalogued player last: a read walks every stream.
        for (int i = 0; i < streamCount; ++i) {
            auto program = i + 1 == streamCount
                               ? copyProgramAs(*pacat, server->directory() / "bin" / "vlc")
                               : *pacat;
            // A busy server refuses some of many quick connections: start again until the
            // player stays.
            for (int attempt = 0; attempt < 20; ++attempt) {
                auto player = std::make_unique<ChildProcess>(server->toneArguments(program),
                                                             server->clientEnvironment());
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                int status = 0;
                if (::waitpid(player->pid(), &status, WNOHANG) == 0) {
                    players.push_back(std::move(player));
                    break;
                }
            }
        }
    }
    std::optional<std::string> pacat;
    std::optional<TemporaryPulseServer> server;
    std::vector<std::unique_ptr<ChildProcess>> players;
};

void MediaSourceReadWithFiftyStreams(benchmark::State& state) {
    Stage stage;
    if (!stage.server || !stage.server->ready()) {
        state.SkipWithError("pulseaudio and pacat are needed");
        return;
    }
    ::setenv("PULSE_SERVER", stage.server->address().c_str(), 1);
    platform::fake::FakePlatform fake;
    platform::linux_impl::LinuxMediaServices::Options options;
    options.useDisplay = false;
    platform::linux_impl::LinuxMediaServices media(options);
    auto set = fake.fakeServices();
    media.addTo(set);
    platform::install(set);
    MediaSource source;
    const bool allStreams = eventually([] {
        return platform::services().audioSystem->processes().size() == streamCount &&
               AudioStatus::activePlayer().has_value();
    });
    if (!allStreams) {
        state.SkipWithError("the streams did not all reach the server");
        return;
    }
    for (auto _ : state) {
        auto item = source.read();
        benchmark::DoNotOptimize(item);
    }
    state.counters["streams"] =
        static_cast<double>(platform::services().audioSystem->processes().size());
    ::unsetenv("PULSE_SERVER");
}
BENCHMARK(MediaSourceReadWithFiftyStreams)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

void CheckMediaProcess(benchmark::State& state) {
    Stage stage;
    if (!stage.server || !stage.server->ready()) {
        state.SkipWithError("pulseaudio and pacat are needed");
        return;
    }
    eventually([] { return false; }, 2); // let the players' streams settle
    auto environment = stage.server->clientEnvironment();
    for (auto _ : state) {
        ChildProcess check({NOCTAVEL_EXECUTABLE, "--check-media"}, environment);
        int status = 0;
        ::waitpid(check.pid(), &status, 0);
        benchmark::DoNotOptimize(status);
    }
}
BENCHMARK(CheckMediaProcess)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10)
    ->Repetitions(3)
    ->ReportAggregatesOnly();

} // namespace

BENCHMARK_MAIN();

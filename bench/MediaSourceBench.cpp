// MediaSource::read() against the Linux services with a real audio server holding 50 playback
// streams, and the whole `noctavel --check-media` process beside a bare process and a libpulse
// listing of the same streams. They need pulseaudio, pacat and pactl.

#include "media/AudioStatus.h"
#include "media/MediaSource.h"
#include "platform/Fd.h"
#include "platform/fake/FakePlatform.h"
#include "platform/linux/LinuxMediaServices.h"
#include "tests/support/TemporaryPulseServer.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Whole processes: wall-clock milliseconds, ten starts a repetition.
void timedAsWholeProcesses(benchmark::internal::Benchmark* run) {
    run->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(10)
        ->Repetitions(3)
        ->ReportAggregatesOnly();
}

// Starts the program again and again with the environment, its output going to /dev/null
// (it inherits this process's standard output, which holds the report).
void runProcess(benchmark::State& state, const std::vector<std::string>& arguments,
                const std::map<std::string, std::string>& environment) {
    std::fflush(stdout);
    const platform::Fd report(::dup(STDOUT_FILENO));
    const platform::Fd nowhere(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    ::dup2(nowhere.get(), STDOUT_FILENO);
    for (auto _ : state) {
        ChildProcess process(arguments, environment);
        int status = 0;
        ::waitpid(process.pid(), &status, 0);
        benchmark::DoNotOptimize(status);
    }
    ::dup2(report.get(), STDOUT_FILENO);
}

// The target: the whole `noctavel --check-media`, from start to exit.
void CheckMediaProcess(benchmark::State& state) {
    Stage stage;
    if (!stage.server || !stage.server->ready()) {
        state.SkipWithError("pulseaudio and pacat are needed");
        return;
    }
    eventually([] { return false; }, 2); // let the players' streams settle
    runProcess(state, {NOCTAVEL_EXECUTABLE, "--check-media"}, stage.server->clientEnvironment());
}
BENCHMARK(CheckMediaProcess)->Apply(timedAsWholeProcesses);

// What the check costs at the least on this machine, to read its number against: a process
// that does nothing, and one that only lists the same server's streams through libpulse.
void BareProcessForComparison(benchmark::State& state) {
    const auto program = findProgram("true");
    if (!program) {
        state.SkipWithError("true is needed");
        return;
    }
    runProcess(state, {*program}, {});
}
BENCHMARK(BareProcessForComparison)->Apply(timedAsWholeProcesses);

void AudioServerListingProcessForComparison(benchmark::State& state) {
    const auto pactl = findProgram("pactl");
    Stage stage;
    if (!pactl || !stage.server || !stage.server->ready()) {
        state.SkipWithError("pulseaudio, pacat and pactl are needed");
        return;
    }
    eventually([] { return false; }, 2);
    runProcess(state, {*pactl, "list", "sink-inputs"}, stage.server->clientEnvironment());
}
BENCHMARK(AudioServerListingProcessForComparison)->Apply(timedAsWholeProcesses);

} // namespace

BENCHMARK_MAIN();

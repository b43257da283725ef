// One request through the real NoctavelChrome and the real socket: a frame written to the
// host's standard input until the reply frame is read from its standard output, with a
// ChromeMedia in this process answering on the message port. The host answers "{}" also when
// the application cannot be reached, so the requests are counted where they arrive: a run in
// which any of them was lost fails.
#include "bridge/ChromeMedia.h"
#include "platform/fake/FakePlatform.h"
#include "platform/linux/UnixMessagePort.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// What the extension sends several times a second while a video plays.
std::string typicalRequest() {
    nlohmann::json state = {{"tab", 1234567},
                            {"id", "dQw4w9WgXcQ"},
                            {"title", "A video title"},
                            {"channel", "A channel"},
                            {"time", 61.25},
                            {"duration", 212.0},
                            {"age", 0.01},
                            {"rate", 1.0},
                            {"playing", true},
                            {"previous", false},
                            {"next", true}};
    return nlohmann::json{{"session", "1B4E28BA-2FA1-41D2-883F-0016D3CCA427"}, {"state", state}}
        .dump();
}

std::string frame(const std::string& body) {
    auto length = static_cast<std::uint32_t>(body.size());
    return std::string(reinterpret_cast<const char*>(&length), 4) + body;
}

// Kilobytes of resident memory of a process, from /proc.
long residentKilobytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

// The real ports, counting the requests that reach the application's handler.
class CountingPorts : public platform::MessagePorts {
public:
    std::unique_ptr<platform::LocalPort> createLocal(const std::string& name,
                                                     platform::PortHandler handler) override {
        return ports_.createLocal(
            name, [this, handler = std::move(handler)](std::int32_t id, std::string_view body) {
                ++delivered_;
                return handler(id, body);
            });
    }
    std::unique_ptr<platform::RemotePort> createRemote(const std::string& name) override {
        return ports_.createRemote(name);
    }
    std::int64_t delivered() const { return delivered_; }

private:
    platform::linux_impl::UnixMessagePorts ports_;
    std::atomic<std::int64_t> delivered_ = 0;
};

// A private runtime directory, the service listening in it and one running host.
class Bridge {
public:
    Bridge() {
        std::string pattern = (std::filesystem::temp_directory_path() / "bridge-bench-XXXXXX");
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        runtime_ = ::mkdtemp(name.data());
        ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        auto set = platform_.fakeServices();
        set.messagePorts = &ports_;
        platform::install(set);
        media_->start();

        int in[2], out[2];
        ok_ = ::pipe2(in, O_CLOEXEC) == 0 && ::pipe2(out, O_CLOEXEC) == 0;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        std::string program = NOCTAVEL_HOST_EXECUTABLE;
        std::string origin(ChromeWire::developmentOrigin);
        char* argv[] = {program.data(), origin.data(), nullptr};
        ok_ = ok_ && media_->listening() &&
              ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv, environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        toHost_ = in[1];
        fromHost_ = out[0];
    }

    ~Bridge() {
        ::close(toHost_);
        ::close(fromHost_);
        if (pid_ > 0)
            ::waitpid(pid_, nullptr, 0);
        media_->stop();
        std::filesystem::remove_all(runtime_);
    }

    bool ok() const { return ok_; }
    pid_t host() const { return pid_; }
    // Requests the application has received so far.
    std::int64_t delivered() const { return ports_.delivered(); }
    ChromeMedia& media() { return *media_; }

    // One frame in, one frame out; false when the reply is not "{}".
    bool exchange(const std::string& request) {
        if (::write(toHost_, request.data(), request.size()) !=
            static_cast<ssize_t>(request.size()))
            return false;
        char reply[64];
        std::size_t held = 0;
        while (held < 6) {
            ssize_t got = ::read(fromHost_, reply + held, sizeof(reply) - held);
            if (got <= 0)
                return false;
            held += static_cast<std::size_t>(got);
        }
        return held == 6 && std::memcmp(reply + 4, "{}", 2) == 0;
    }

    // Sends one request and checks that it reached the application.
    bool relayed(const std::string& request) {
        auto before = delivered();
        return exchange(request) && delivered() == before + 1;
    }

private:
    std::filesystem::path runtime_;
    platform::fake::FakePlatform platform_;
    CountingPorts ports_;
    std::shared_ptr<ChromeMedia> media_ = std::make_shared<ChromeMedia>();
    pid_t pid_ = -1;
    int toHost_ = -1;
    int fromHost_ = -1;
    bool ok_ = false;
};

double percentile(std::vector<double> samples, double fraction) {
    std::sort(samples.begin(), samples.end());
    auto index = static_cast<std::size_t>(fraction * static_cast<double>(samples.size() - 1));
    return samples[index];
}

// Frame in → frame out. Reports the median and the 99th percentile in microseconds.
void BM_HostExchange(benchmark::State& state) {
    Bridge bridge;
    const std::string request = frame(typicalRequest());
    if (!bridge.ok() || !bridge.relayed(request)) {
        state.SkipWithError("the bridge did not start");
        return;
    }
    const auto deliveredBefore = bridge.delivered();
    std::vector<double> micros;
    micros.reserve(200000);
    for (auto _ : state) {
        auto start = Clock::now();
        if (!bridge.exchange(request)) {
            state.SkipWithError("exchange failed");
            break;
        }
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    if (micros.empty() || !bridge.media().read())
        return;
    auto lost = static_cast<std::int64_t>(micros.size()) - (bridge.delivered() - deliveredBefore);
    if (lost != 0) {
        auto message = std::to_string(lost) + " requests did not reach the application";
        state.SkipWithError(message.c_str());
        return;
    }
    state.counters["median_us"] = percentile(micros, 0.5);
    state.counters["p99_us"] = percentile(micros, 0.99);
}
BENCHMARK(BM_HostExchange)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// Requests at 5,000 a second for 10 s, one after another as the extension sends them. Reports
// the rate of requests the application received, how far the schedule slipped, and how the resident
// memory of the host and of this process (the application's side) changed between the first second
// and the end.
void BM_HostSustained(benchmark::State& state) {
    Bridge bridge;
    const std::string request = frame(typicalRequest());
    if (!bridge.ok() || !bridge.relayed(request)) {
        state.SkipWithError("the bridge did not start");
        return;
    }
    constexpr double rate = 5000;
    constexpr double seconds = 10;
    for (auto _ : state) {
        auto start = Clock::now();
        const auto deliveredBefore = bridge.delivered();
        long hostEarly = 0, selfEarly = 0;
        std::int64_t sent = 0;
        double worstLagMs = 0;
        const auto total = static_cast<std::int64_t>(rate * seconds);
        for (; sent < total; ++sent) {
            auto due = start + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(static_cast<double>(sent) / rate));
            auto now = Clock::now();
            if (now < due)
                std::this_thread::sleep_until(due);
            else
                worstLagMs = std::max(worstLagMs,
                                      std::chrono::duration<double, std::milli>(now - due).count());
            if (!bridge.exchange(request)) {
                state.SkipWithError("exchange failed");
                return;
            }
            if (sent == static_cast<std::int64_t>(rate)) {
                hostEarly = residentKilobytes(bridge.host());
                selfEarly = residentKilobytes(::getpid());
            }
        }
        double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        auto delivered = bridge.delivered() - deliveredBefore;
        if (delivered != sent) {
            auto message = std::to_string(sent - delivered) + " of " + std::to_string(sent) +
                           " requests did not reach the application";
            state.SkipWithError(message.c_str());
            return;
        }
        state.counters["delivered_per_s"] = static_cast<double>(delivered) / elapsed;
        state.counters["worst_lag_ms"] = worstLagMs;
        state.counters["host_rss_growth_kb"] =
            static_cast<double>(residentKilobytes(bridge.host()) - hostEarly);
        state.counters["app_rss_growth_kb"] =
            static_cast<double>(residentKilobytes(::getpid()) - selfEarly);
    }
}
BENCHMARK(BM_HostSustained)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();

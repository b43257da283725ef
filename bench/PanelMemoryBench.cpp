// Resident memory of the running program with nothing shown, next to the floor of a minimal
// GtkApplication popup measured the same way: each program started alone on the same private
// Xvfb with a compositor and a private session bus, settled, then read from /proc. Target: the
// panel within 1.6 × the floor. The panel keeps GDK from loading the OpenGL driver, which a
// plain GTK program loads once it draws (with Mesa's software renderer, some 50 MiB), so the
// floors are measured both ways; the ratio is to the floor without GL.
#include "tests/support/ChildProcess.h"
#include "tests/support/DesktopXServer.h"
#include "tests/support/Eventually.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/ProgramHome.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

using namespace testing_support;

namespace {

// The private desktop every program here is started on, one at a time.
class Desktop {
public:
    Desktop() {
        xserver.emplace();
        bus.emplace(home.busSocket());
        ready = xserver->ready() && bus->ready();
        if (!ready)
            return;
        display = xserver->display();
        compositor.emplace(std::vector<std::string>{*findProgram("xcompmgr")}, environment());
    }

    std::map<std::string, std::string> environment() const {
        auto variables = home.environment();
        variables.merge(std::map<std::string, std::string>{
            {"DISPLAY", display}, {"WAYLAND_DISPLAY", ""}, {"GDK_BACKEND", "x11"}});
        return variables;
    }

    ProgramHome home;
    std::string display;
    bool ready = false;
    // The popup's resident memory without GL, once measured.
    std::optional<double> floorMiB;
    std::optional<DesktopXServer> xserver;
    std::optional<PrivateSessionBus> bus;
    std::optional<ChildProcess> compositor;
};

Desktop& desktop() {
    static Desktop shared;
    return shared;
}

// A field of /proc/PID/status or smaps_rollup, in MiB; 0 when absent.
double fieldMiB(pid_t pid, const std::string& file, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with(field + ":"))
            return std::stod(line.substr(field.size() + 1)) / 1024;
    return 0;
}

bool fileContains(const std::filesystem::path& file, const std::string& text) {
    std::ifstream in(file);
    std::stringstream all;
    all << in.rdbuf();
    return all.str().find(text) != std::string::npos;
}

// Starts the program with its output in a file, waits for `ready` in it and then for the
// program to settle, and reports its memory as counters; its resident MiB, 0 when it failed.
double measure(benchmark::State& state, const std::vector<std::string>& arguments,
               const std::string& ready, const std::map<std::string, std::string>& extra = {}) {
    auto& d = desktop();
    if (!d.ready) {
        state.SkipWithError("Xvfb or dbus-daemon did not start");
        return 0;
    }
    const auto output = d.home.path() / "program-output";
    auto environment = d.environment();
    environment.insert(extra.begin(), extra.end());
    double resident = 0;
    for (auto _ : state) {
        std::filesystem::remove(output);
        ChildProcess program(withOutputTo(arguments, output), environment);
        if (!eventually([&] { return fileContains(output, ready); }, 20)) {
            state.SkipWithError("the program did not get ready");
            break;
        }
        // Start-up work that trails the first frame (buses, the tray, the first refreshes).
        std::this_thread::sleep_for(std::chrono::seconds(4));
        // withOutputTo runs the program under a shell, which execs it: same process.
        const pid_t pid = program.pid();
        resident = fieldMiB(pid, "status", "VmRSS");
        state.counters["RSS_MiB"] = resident;
        state.counters["anon_MiB"] = fieldMiB(pid, "status", "RssAnon");
        state.counters["file_MiB"] = fieldMiB(pid, "status", "RssFile");
        state.counters["PSS_MiB"] = fieldMiB(pid, "smaps_rollup", "Pss");
        state.counters["threads"] = fieldMiB(pid, "status", "Threads") * 1024;
    }
    return resident;
}

void BM_PopupFloorShown(benchmark::State& state) {
    measure(state, {GTK_POPUP_FLOOR}, "shown");
}
BENCHMARK(BM_PopupFloorShown)->Iterations(1)->Unit(benchmark::kSecond);

void BM_PopupFloorShownWithoutGL(benchmark::State& state) {
    desktop().floorMiB = measure(state, {GTK_POPUP_FLOOR}, "shown", {{"GDK_GL", "disable"}});
}
BENCHMARK(BM_PopupFloorShownWithoutGL)->Iterations(1)->Unit(benchmark::kSecond);

void BM_PopupFloorHidden(benchmark::State& state) {
    measure(state, {GTK_POPUP_FLOOR, "--hidden"}, "shown", {{"GDK_GL", "disable"}});
}
BENCHMARK(BM_PopupFloorHidden)->Iterations(1)->Unit(benchmark::kSecond);

// As the end-to-end tests start it: the trace keeps the first launch's welcome away.
void BM_PanelNothingShown(benchmark::State& state) {
    const double resident = measure(state, {NOCTAVEL_EXECUTABLE, "--diagnostics"}, "screen:");
    if (const auto floor = desktop().floorMiB; floor && *floor > 0 && resident > 0)
        state.counters["RSS/floor"] = resident / *floor;
}
BENCHMARK(BM_PanelNothingShown)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();

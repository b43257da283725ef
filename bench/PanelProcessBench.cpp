// The running program as a user meets it, on a private Xvfb with a compositor and a private
// session bus: how long a URL posted by a second process takes to put the panel on screen, and
// how often an idle panel wakes up.
#include "tests/support/ChildProcess.h"
#include "tests/support/DesktopXServer.h"
#include "tests/support/Eventually.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/ProgramHome.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <xcb/xcb.h>

using namespace testing_support;

namespace {

// Everything the program needs around it, started once for all benchmarks.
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
        // As the end-to-end tests start it: the trace keeps the first launch's welcome away, so
        // the panel shows and ends like a configured one.
        panel.emplace(withOutputTo({NOCTAVEL_EXECUTABLE, "--diagnostics"}, "/dev/null"),
                      environment());
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }

    std::map<std::string, std::string> environment() const {
        auto variables = home.environment();
        variables.merge(std::map<std::string, std::string>{
            {"DISPLAY", display}, {"WAYLAND_DISPLAY", ""}, {"GDK_BACKEND", "x11"}});
        return variables;
    }

    void post(const std::string& url) {
        ChildProcess child({NOCTAVEL_EXECUTABLE, url}, environment());
        int status = 0;
        ::waitpid(child.pid(), &status, 0);
    }

    ProgramHome home;
    std::string display;
    bool ready = false;
    std::optional<DesktopXServer> xserver;
    std::optional<PrivateSessionBus> bus;
    std::optional<ChildProcess> compositor;
    std::optional<ChildProcess> panel;
};

Desktop& desktop() {
    static Desktop shared;
    return shared;
}

// Waits for the next window to be mapped anywhere on the display; false after `seconds`.
bool waitForMap(xcb_connection_t* connection, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
            std::free(event);
            if (mapped)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

// From starting `noctavel mirelight://update…` until the panel's window is on screen. Each
// iteration then ends the item and waits for the panel to go, outside the timing.
void BM_URLToFirstFrame(benchmark::State& state) {
    auto& d = desktop();
    if (!d.ready) {
        state.SkipWithError("Xvfb or dbus-daemon did not start");
        return;
    }
    xcb_connection_t* connection = xcb_connect(d.display.c_str(), nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
    int round = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::string id = "bench-" + std::to_string(round++);
        d.post("mirelight://update?id=" + id + "&title=Bench&progress=0.5");
        const bool shown = waitForMap(connection, 5);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        if (!shown) {
            state.SkipWithError("the panel never appeared");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        // Ending it announces the end; when that alert has gone, so has the panel.
        d.post("mirelight://end?id=" + id);
        std::this_thread::sleep_for(std::chrono::seconds(7));
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection))
            std::free(event);
    }
    xcb_disconnect(connection);
}
BENCHMARK(BM_URLToFirstFrame)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

long voluntarySwitches(pid_t pid) {
    long total = 0;
    std::error_code ignored;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ignored)) {
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line))
            if (line.starts_with("voluntary_ctxt_switches:"))
                total += std::stol(line.substr(line.find(':') + 1));
    }
    return total;
}

// Wake-ups per second of the whole idle process over 10 s (target: at most 3).
void BM_IdleWakeUps(benchmark::State& state) {
    auto& d = desktop();
    if (!d.ready) {
        state.SkipWithError("Xvfb or dbus-daemon did not start");
        return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    double perSecond = 0;
    for (auto _ : state) {
        const long before = voluntarySwitches(d.panel->pid());
        std::this_thread::sleep_for(std::chrono::seconds(10));
        perSecond = static_cast<double>(voluntarySwitches(d.panel->pid()) - before) / 10;
    }
    state.counters["wakeups/s"] = perSecond;
}
BENCHMARK(BM_IdleWakeUps)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();

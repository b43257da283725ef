// The running program as a user meets it, on a private Xvfb with a compositor, a private session
// bus and audio server and a stand-in player: what each state costs the machine, measured on the
// whole process and on the X server and compositor that draw it, each beside its floor measured
// in the same run.
//
//   start         start → panel placed (the "screen:" trace line); floor: a GtkApplication
//                 popup's start → mapped
//   idle          nothing shown: CPU, wake-ups, resident memory; floor: the popup at rest
//   url           `noctavel URL` → the first changed frame; floor: `gdbus call` on the same bus
//   compact       the stand-in player playing, panel closed: sound bars moving; floor: the
//                 popup with four bars pulsing at the display's rate (`--bars`)
//   open          the same with the panel opened by a click: progress track and times moving;
//                 the same floor
//   covers        100 items with a cover each shown in turn in the open panel: memory growth
//   timer         a running timer shown, nothing else moving
//
// Frames and their damage come from XDamage on the panel's window (one frame per distinct server
// timestamp), CPU from /proc/PID/stat, wake-ups from voluntary context switches.
// Run: build/bench/bench_PanelProcessBench (about two minutes). NOCTAVEL_BENCH_PROGRAM names
// another build's `noctavel` to measure instead, for figures before and after a change.
#include "tests/platform/FakeSpotify.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DesktopXServer.h"
#include "tests/support/Eventually.h"
#include "tests/support/Files.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/ProgramHome.h"
#include "tests/support/TemporaryPulseServer.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

using namespace testing_support;

namespace {

using SteadyClock = std::chrono::steady_clock;

double secondsSince(SteadyClock::time_point start) {
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// CPU seconds and voluntary context switches of a process, all its threads together.
struct Usage {
    double cpu = 0;
    long wakeUps = 0;
};

Usage usageOf(pid_t pid) {
    Usage usage;
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    // The fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int index = 1; index <= 13 && fields >> field; ++index)
        if (index >= 12)
            ticks += std::stol(field);
    usage.cpu = static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    std::error_code ignored;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ignored)) {
        std::istringstream status(readFile(task.path() / "status"));
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("voluntary_ctxt_switches:"))
                usage.wakeUps += std::stol(line.substr(line.find(':') + 1));
    }
    return usage;
}

// A field of /proc/PID/status or smaps_rollup given in kB, in MiB; 0 when absent.
double fieldMiB(pid_t pid, const std::string& file, const std::string& field) {
    std::istringstream fields(readFile("/proc/" + std::to_string(pid) + "/" + file));
    for (std::string line; std::getline(fields, line);)
        if (line.starts_with(field + ":"))
            return std::stod(line.substr(field.size() + 1)) / 1024;
    return 0;
}

double residentMiB(pid_t pid) {
    return fieldMiB(pid, "status", "VmRSS");
}

// Where the resident memory goes, for finding what to load later.
void reportMemory(benchmark::State& state, pid_t pid) {
    state.counters["rss_MiB"] = residentMiB(pid);
    state.counters["anon_MiB"] = fieldMiB(pid, "status", "RssAnon");
    state.counters["file_MiB"] = fieldMiB(pid, "status", "RssFile");
    state.counters["pss_MiB"] = fieldMiB(pid, "smaps_rollup", "Pss");
    // Threads is a plain count, not kB.
    state.counters["threads"] = fieldMiB(pid, "status", "Threads") * 1024;
}

// Frames drawn into one window, read from XDamage: every drawing request reports its
// rectangle, and the rectangles of one frame share the server's timestamp.
class DamageCounter {
public:
    DamageCounter(const std::string& display, xcb_window_t window)
        : connection_(xcb_connect(display.c_str(), nullptr)) {
        const auto* extension = xcb_get_extension_data(connection_, &xcb_damage_id);
        if (!extension || !extension->present)
            return;
        firstEvent_ = extension->first_event;
        xcb_discard_reply(connection_, xcb_damage_query_version(connection_, 1, 1).sequence);
        damage_ = xcb_generate_id(connection_);
        xcb_damage_create(connection_, damage_, window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        xcb_flush(connection_);
    }
    ~DamageCounter() { xcb_disconnect(connection_); }

    struct Figures {
        double framesPerSecond = 0;
        double largestFrameArea = 0; // pixels, the bounding box of one frame's rectangles
        double meanFrameArea = 0;
    };

    // Forgets what was drawn so far, including the whole window a new damage object reports
    // first: a round trip makes sure every event sent so far has arrived.
    void reset() {
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        collect();
        frames_.clear();
    }

    // What was drawn over the last `seconds`, collected as it happened.
    Figures over(double seconds) {
        frames_.clear();
        const auto start = SteadyClock::now();
        while (secondsSince(start) < seconds) {
            collect();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        collect();
        Figures figures;
        double total = 0;
        for (const auto& [time, box] : frames_) {
            const double area = (box.right - box.left) * (box.bottom - box.top);
            figures.largestFrameArea = std::max(figures.largestFrameArea, area);
            total += area;
        }
        figures.framesPerSecond = static_cast<double>(frames_.size()) / seconds;
        figures.meanFrameArea = frames_.empty() ? 0 : total / static_cast<double>(frames_.size());
        return figures;
    }

    // Waits for the next drawing; false after `seconds`.
    bool waitForDrawing(double seconds) {
        frames_.clear();
        const auto start = SteadyClock::now();
        while (secondsSince(start) < seconds) {
            collect();
            if (!frames_.empty())
                return true;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return false;
    }

private:
    struct Box {
        double left, top, right, bottom;
    };

    void collect() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            if ((event->response_type & 0x7f) == firstEvent_ + XCB_DAMAGE_NOTIFY) {
                const auto* notify = reinterpret_cast<xcb_damage_notify_event_t*>(event);
                const Box area{static_cast<double>(notify->area.x),
                               static_cast<double>(notify->area.y),
                               static_cast<double>(notify->area.x + notify->area.width),
                               static_cast<double>(notify->area.y + notify->area.height)};
                auto [found, added] = frames_.try_emplace(notify->timestamp, area);
                if (!added) {
                    Box& box = found->second;
                    box = {std::min(box.left, area.left), std::min(box.top, area.top),
                           std::max(box.right, area.right), std::max(box.bottom, area.bottom)};
                }
            }
            std::free(event);
        }
    }

    xcb_connection_t* connection_;
    uint8_t firstEvent_ = 0;
    xcb_damage_damage_t damage_ = 0;
    std::map<uint32_t, Box> frames_;
};

// The top-level window of a process, found by the _NET_WM_PID GDK gives it; the largest when
// there are several.
xcb_window_t windowOf(const std::string& display, pid_t pid) {
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, 11, "_NET_WM_PID"), nullptr);
    xcb_window_t best = XCB_WINDOW_NONE;
    int bestArea = 0;
    if (!atom) {
        xcb_disconnect(connection);
        return best;
    }
    if (xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr)) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            xcb_get_property_reply_t* property = xcb_get_property_reply(
                connection,
                xcb_get_property(connection, 0, children[i], atom->atom, XCB_ATOM_CARDINAL, 0, 1),
                nullptr);
            const bool ours = property && xcb_get_property_value_length(property) == 4 &&
                              *static_cast<uint32_t*>(xcb_get_property_value(property)) ==
                                  static_cast<uint32_t>(pid);
            std::free(property);
            if (!ours)
                continue;
            xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(
                connection, xcb_get_geometry(connection, children[i]), nullptr);
            const int area = geometry ? geometry->width * geometry->height : 0;
            std::free(geometry);
            if (area > bestArea) {
                bestArea = area;
                best = children[i];
            }
        }
        std::free(tree);
    }
    std::free(atom);
    xcb_disconnect(connection);
    return best;
}

// What one program costs over some seconds: its CPU (percent of one core) and wake-ups per
// second, the X server's and the compositor's CPU, and the frames it drew meanwhile.
struct Costs {
    double program = 0, x = 0, compositor = 0, wakeUps = 0;
    DamageCounter::Figures drawn;
    double all() const { return program + x + compositor; }
};

// What a window manager puts on the root window to say it runs: the check window, naming
// itself. Every desktop has one; without it GDK asks the server on every frame whether a window
// manager has come, a round trip users never pay. Kept for as long as the connection is open.
class WindowManagerStandIn {
public:
    explicit WindowManagerStandIn(const std::string& display)
        : connection_(xcb_connect(display.c_str(), nullptr)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        const xcb_window_t check = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, check, screen->root, -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const char name[] = "_NET_SUPPORTING_WM_CHECK";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, sizeof name - 1, name), nullptr);
        if (atom) {
            for (const xcb_window_t window : {screen->root, check})
                xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom->atom,
                                    XCB_ATOM_WINDOW, 32, 1, &check);
            std::free(atom);
        }
        xcb_flush(connection_);
    }
    ~WindowManagerStandIn() { xcb_disconnect(connection_); }
    WindowManagerStandIn(const WindowManagerStandIn&) = delete;
    WindowManagerStandIn& operator=(const WindowManagerStandIn&) = delete;

private:
    xcb_connection_t* connection_;
};

// Everything the program needs around it, started once for all benchmarks in the order they
// run.
class Desktop {
public:
    Desktop() {
        xserver.emplace();
        bus.emplace(home.busSocket());
        pulse.emplace(std::vector<TemporaryPulseServer::Sink>{{"speakers", "Speakers"}});
        ready = xserver->ready() && bus->ready() && pulse->ready() && findProgram("xcompmgr") &&
                findProgram("xdotool") && FakeSpotify::python();
        if (!ready)
            return;
        display = xserver->display();
        windowManager.emplace(display);
        compositor.emplace(std::vector<std::string>{*findProgram("xcompmgr")}, environment());
        // The user has agreed to the program reading players and has seen the welcome.
        std::filesystem::create_directories(home.preferences().parent_path());
        std::ofstream(home.preferences()) << R"({"accessibilityAllowed": true})";
    }

    std::map<std::string, std::string> environment() const {
        auto variables = home.environment();
        variables.merge(std::map<std::string, std::string>{{"DISPLAY", display},
                                                           {"WAYLAND_DISPLAY", ""},
                                                           {"GDK_BACKEND", "x11"},
                                                           {"PULSE_SERVER", pulse->address()}});
        return variables;
    }

    // Seconds from starting a program until `line` shows in its output.
    std::optional<double> startUntil(std::optional<ChildProcess>& child,
                                     std::vector<std::string> arguments,
                                     const std::filesystem::path& output, const std::string& line) {
        std::filesystem::remove(output);
        const auto start = SteadyClock::now();
        child.emplace(withOutputTo(std::move(arguments), output), environment());
        while (secondsSince(start) < 20) {
            if (readFile(output).find(line) != std::string::npos)
                return secondsSince(start);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return std::nullopt;
    }

    int run(const std::vector<std::string>& arguments) {
        ChildProcess child(arguments, environment());
        return waitForExit(child.pid(), 20).value_or(-1);
    }

    void post(const std::string& url) { run({program(), url}); }

    static std::string program() {
        const char* other = std::getenv("NOCTAVEL_BENCH_PROGRAM");
        return other && *other ? other : NOCTAVEL_EXECUTABLE;
    }

    Costs costsOf(pid_t program, double seconds) {
        const pid_t processes[] = {program, xserver->pid(), compositor->pid()};
        Usage before[3];
        for (int i = 0; i < 3; ++i)
            before[i] = usageOf(processes[i]);
        DamageCounter damage(display, windowOf(display, program));
        damage.reset();
        Costs costs;
        costs.drawn = damage.over(seconds);
        double cpu[3];
        for (int i = 0; i < 3; ++i)
            cpu[i] = 100 * (usageOf(processes[i]).cpu - before[i].cpu) / seconds;
        costs.program = cpu[0];
        costs.x = cpu[1];
        costs.compositor = cpu[2];
        costs.wakeUps = static_cast<double>(usageOf(program).wakeUps - before[0].wakeUps) / seconds;
        return costs;
    }

    // The panel's costs over `seconds`, as counters.
    void measure(benchmark::State& state, double seconds) {
        const Costs costs = costsOf(panel->pid(), seconds);
        state.counters["panel_cpu_%"] = costs.program;
        state.counters["x_cpu_%"] = costs.x;
        state.counters["compositor_cpu_%"] = costs.compositor;
        state.counters["all_cpu_%"] = costs.all();
        state.counters["wakeups/s"] = costs.wakeUps;
        state.counters["frames/s"] = costs.drawn.framesPerSecond;
        state.counters["largest_frame_px"] = costs.drawn.largestFrameArea;
        state.counters["mean_frame_px"] = costs.drawn.meanFrameArea;
        state.counters["rss_MiB"] = residentMiB(panel->pid());
    }

    // The least moving sound bars cost: the floor program's four bars pulsing at the display's
    // rate, measured once, while the panel rests.
    const Costs& barsFloor() {
        if (!floorBars) {
            std::optional<ChildProcess> bars;
            if (startUntil(bars, {"/usr/bin/env", "GDK_GL=disable", NOCTAVEL_POPUP_FLOOR, "--bars"},
                           home.path() / "floor-bars.txt", "shown")) {
                std::this_thread::sleep_for(std::chrono::seconds(2));
                floorBars = costsOf(bars->pid(), 10);
            } else {
                floorBars.emplace();
            }
        }
        return *floorBars;
    }

    // The panel's CPU in all beside the floor of moving bars.
    void compareWithBarsFloor(benchmark::State& state) {
        const Costs& floor = barsFloor();
        state.counters["floor_all_cpu_%"] = floor.all();
        state.counters["floor_wakeups/s"] = floor.wakeUps;
        state.counters["floor_frames/s"] = floor.drawn.framesPerSecond;
        if (floor.all() > 0)
            state.counters["ratio"] = state.counters["all_cpu_%"] / floor.all();
    }

    ProgramHome home;
    std::string display;
    bool ready = false;
    std::optional<DesktopXServer> xserver;
    std::optional<PrivateSessionBus> bus;
    std::optional<TemporaryPulseServer> pulse;
    std::optional<WindowManagerStandIn> windowManager;
    std::optional<ChildProcess> compositor;
    std::optional<ChildProcess> panel;
    std::optional<FakeSpotify> player;
    double floorRSS = 0; // MiB, the popup at rest
    std::optional<Costs> floorBars;
};

Desktop& desktop() {
    static Desktop shared;
    return shared;
}

// The first benchmark starts the panel; the others need it running.
bool skipUnlessReady(benchmark::State& state, bool needsPanel = true) {
    if (desktop().ready && (desktop().panel || !needsPanel))
        return false;
    state.SkipWithError("Xvfb, dbus-daemon, pulseaudio, xcompmgr, xdotool or python3-gi is "
                        "missing, or the panel did not start");
    return true;
}

void BM_Start(benchmark::State& state) {
    if (skipUnlessReady(state, false))
        return;
    auto& d = desktop();
    std::optional<double> floor, panel;
    for (auto _ : state) {
        std::optional<ChildProcess> popup;
        // GTK loads the OpenGL driver (Mesa, some 50 MiB) for a drawing program; the panel turns
        // OpenGL off, so the floor goes without it too.
        floor = d.startUntil(popup, {"/usr/bin/env", "GDK_GL=disable", NOCTAVEL_POPUP_FLOOR},
                             d.home.path() / "floor.txt", "shown");
        std::this_thread::sleep_for(std::chrono::seconds(2));
        if (popup)
            d.floorRSS = residentMiB(popup->pid());
        popup.reset();
        // The trace keeps the first launch's welcome away, as for a configured copy.
        panel = d.startUntil(d.panel, {Desktop::program(), "--diagnostics"},
                             d.home.path() / "trace.txt", "screen: ");
    }
    if (!floor || !panel) {
        state.SkipWithError("the popup or the panel never showed");
        d.panel.reset();
        return;
    }
    state.counters["panel_ms"] = 1000 * *panel;
    state.counters["floor_ms"] = 1000 * *floor;
    state.counters["ratio"] = *panel / *floor;
}
BENCHMARK(BM_Start)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_NothingShown(benchmark::State& state) {
    if (skipUnlessReady(state))
        return;
    auto& d = desktop();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    // Twice as long as the others: CPU time comes in hundredths of a second, and at rest the
    // figure is a few hundredths of a percent.
    for (auto _ : state)
        d.measure(state, 20);
    reportMemory(state, d.panel->pid());
    state.counters["floor_rss_MiB"] = d.floorRSS;
    state.counters["rss_ratio"] = state.counters["rss_MiB"] / d.floorRSS;
}
BENCHMARK(BM_NothingShown)->Iterations(1)->Unit(benchmark::kSecond);

// With a progress item on show, from starting `noctavel mirelight://update…` with a new value
// until the panel draws again.
void BM_URLToChangedFrame(benchmark::State& state) {
    if (skipUnlessReady(state))
        return;
    auto& d = desktop();
    d.post("mirelight://update?id=bench&title=Bench&progress=0.05");
    std::this_thread::sleep_for(std::chrono::seconds(5)); // the alert has gone
    DamageCounter damage(d.display, windowOf(d.display, d.panel->pid()));
    std::vector<double> panel, floor;
    int round = 0;
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i) {
            const auto call = SteadyClock::now();
            d.run({*findProgram("gdbus"), "call", "--session", "--dest", "org.freedesktop.DBus",
                   "--object-path", "/org/freedesktop/DBus", "--method",
                   "org.freedesktop.DBus.GetId"});
            floor.push_back(secondsSince(call));

            damage.reset();
            const auto start = SteadyClock::now();
            ChildProcess poster(
                {Desktop::program(),
                 "mirelight://update?id=bench&title=Bench&progress=0." + std::to_string(++round)},
                d.environment());
            const bool drawn = damage.waitForDrawing(5);
            panel.push_back(secondsSince(start));
            waitForExit(poster.pid(), 20);
            if (!drawn) {
                state.SkipWithError("the panel never drew the change");
                return;
            }
            std::this_thread::sleep_for(std::chrono::seconds(4)); // the alert goes again
        }
    }
    d.post("mirelight://end?id=bench");
    std::ranges::sort(panel);
    std::ranges::sort(floor);
    state.counters["panel_ms"] = 1000 * panel[panel.size() / 2];
    state.counters["floor_ms"] = 1000 * floor[floor.size() / 2];
    state.counters["ratio"] = panel[panel.size() / 2] / floor[floor.size() / 2];
}
BENCHMARK(BM_URLToChangedFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_CompactPlaying(benchmark::State& state) {
    if (skipUnlessReady(state))
        return;
    auto& d = desktop();
    d.barsFloor(); // while the panel rests, before anything plays
    // A player posing as VLC over MPRIS, playing a tone, with a cover of its own for each item.
    const auto covers = d.home.path() / "covers";
    std::filesystem::create_directories(covers);
    d.run({*findProgram("ffmpeg"), "-loglevel", "error", "-f", "lavfi", "-i",
           "testsrc=size=640x640:rate=1", "-frames:v", "101", (covers / "cover-%d.png").string()});
    d.player.emplace(d.bus->address(), d.pulse->address(),
                     std::vector<std::string>{"--bus-name", "vlc", "--identity", "VLC media player",
                                              "--desktop-entry", "vlc", "--art-folder",
                                              covers.string()},
                     "vlc");
    std::this_thread::sleep_for(std::chrono::seconds(8)); // shown, the alert of the end gone
    for (auto _ : state)
        d.measure(state, 10);
    d.compareWithBarsFloor(state);
}
BENCHMARK(BM_CompactPlaying)->Iterations(1)->Unit(benchmark::kSecond);

void BM_OpenPlaying(benchmark::State& state) {
    if (skipUnlessReady(state))
        return;
    auto& d = desktop();
    // A click on the notch at the top centre of the 1512-point screen opens the panel; the panel
    // takes clicks once it has seen the pointer come.
    d.run({*findProgram("xdotool"), "mousemove", "756", "12", "mousemove_relative", "1", "0"});
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    d.run({*findProgram("xdotool"), "click", "1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    d.run({*findProgram("xdotool"), "mousemove", "200", "700"});
    std::this_thread::sleep_for(std::chrono::seconds(2));
    for (auto _ : state)
        d.measure(state, 10);
    d.compareWithBarsFloor(state);
}
BENCHMARK(BM_OpenPlaying)->Iterations(1)->Unit(benchmark::kSecond);

// A long session: the player skips through 100 items, each with a cover of its own, shown in
// the open panel in turn. Memory may grow by the decoded covers' budget (24 MiB), no more.
void BM_HundredCovers(benchmark::State& state) {
    if (skipUnlessReady(state))
        return;
    auto& d = desktop();
    const auto next = [&d] {
        d.run({*findProgram("gdbus"), "call", "--session", "--dest", "org.mpris.MediaPlayer2.vlc",
               "--object-path", "/org/mpris/MediaPlayer2", "--method",
               "org.mpris.MediaPlayer2.Player.Next"});
    };
    for (auto _ : state) {
        const double before = residentMiB(d.panel->pid());
        for (int cover = 0; cover < 100; ++cover) {
            next();
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
        }
        std::this_thread::sleep_for(std::chrono::seconds(2));
        state.counters["rss_growth_MiB"] = residentMiB(d.panel->pid()) - before;
        state.counters["rss_MiB"] = residentMiB(d.panel->pid());
    }
}
BENCHMARK(BM_HundredCovers)->Iterations(1)->Unit(benchmark::kSecond);

void BM_TimerShown(benchmark::State& state) {
    if (skipUnlessReady(state))
        return;
    auto& d = desktop();
    // The player goes, a click elsewhere closes the panel, and a timer takes the notch.
    d.player.reset();
    d.run({*findProgram("xdotool"), "mousemove", "200", "600", "click", "1"});
    std::this_thread::sleep_for(std::chrono::seconds(10));
    d.post("mirelight://timer?seconds=900&title=Tea");
    std::this_thread::sleep_for(std::chrono::seconds(6));
    for (auto _ : state)
        d.measure(state, 10);
}
BENCHMARK(BM_TimerShown)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();

// The real program from the build bundle on a private X server with a compositor, a private
// session bus and a private audio server, driven the way a user and other programs drive it:
// URLs from a second process, pictures of the screen checked by pixels, wake-ups counted while
// idle, and a clean exit on SIGTERM.
#include "platform/Fd.h"
#include "tests/platform/FakeSpotify.h"
#include "tests/program/ScreenTestSupport.h"
#include "tests/support/TemporaryPulseServer.h"

#include <array>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

using namespace testing_support;

namespace {

// Wake-ups of a process so far: the times any of its threads went to sleep and was woken
// (voluntary context switches; preemptions by a busy machine are not the program's doing).
long contextSwitches(pid_t pid) {
    long total = 0;
    std::error_code ignored;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ignored)) {
        std::istringstream status(readFile(task.path() / "status"));
        std::string line;
        while (std::getline(status, line))
            if (line.starts_with("voluntary_ctxt_switches:"))
                total += std::stol(line.substr(line.find(':') + 1));
    }
    return total;
}

class PanelEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* program :
             {"Xvfb", "xcompmgr", "dbus-daemon", "ffmpeg", "xsetroot", "pulseaudio"})
            if (!findProgram(program))
                GTEST_SKIP() << program
                             << " is needed (Debian xvfb, xcompmgr, dbus, ffmpeg, "
                                "x11-xserver-utils, pulseaudio)";
        xserver.emplace();
        ASSERT_TRUE(xserver->ready()) << "Xvfb did not start";
        bus.emplace(home.busSocket());
        ASSERT_TRUE(bus->ready()) << "the session bus did not start";

        pulse.emplace(std::vector<TemporaryPulseServer::Sink>{{"speakers", "Speakers"}});
        ASSERT_TRUE(pulse->ready());

        // A blue desktop, so the black panel stands out, under a compositor for transparency.
        run({*findProgram("xsetroot"), "-solid", "#3366cc"});
        compositor.emplace(std::vector<std::string>{*findProgram("xcompmgr")}, environment());
    }

    std::map<std::string, std::string> environment() const {
        auto variables = home.environment();
        variables.merge(
            std::map<std::string, std::string>{{"DISPLAY", xserver->display()},
                                               {"WAYLAND_DISPLAY", ""},
                                               {"PULSE_SERVER", pulse ? pulse->address() : ""},
                                               {"GDK_BACKEND", "x11"}});
        return variables;
    }

    // Runs a program to its end and returns its exit status.
    int run(const std::vector<std::string>& arguments) {
        ChildProcess child(arguments, environment());
        return waitForExit(child.pid(), 20).value_or(-1);
    }

    // Starts the panel with its trace going to a file.
    void startPanel() {
        trace = home.path() / "trace.txt";
        panel.emplace(withOutputTo({NOCTAVEL_EXECUTABLE, "--diagnostics"}, trace), environment());
        ASSERT_TRUE(
            eventually([&] { return readFile(trace).find("screen: ") != std::string::npos; }, 20))
            << readFile(trace);
    }

    Screenshot screenshot() {
        const auto file = home.path() / "shot.ppm";
        std::filesystem::remove(file);
        const int status = run(
            {*findProgram("ffmpeg"), "-loglevel", "error", "-y", "-f", "x11grab", "-video_size",
             std::to_string(screenWidth) + "x" + std::to_string(screenHeight), "-i",
             xserver->display(), "-frames:v", "1", "-c:v", "ppm", "-f", "image2", file.string()});
        EXPECT_EQ(status, 0) << "ffmpeg could not take a picture of the screen";
        return readPpm(file);
    }

    ProgramHome home;
    std::filesystem::path trace;
    std::optional<DesktopXServer> xserver;
    std::optional<PrivateSessionBus> bus;
    std::optional<TemporaryPulseServer> pulse;
    std::optional<ChildProcess> compositor;
    std::optional<ChildProcess> panel;
};

TEST_F(PanelEndToEnd, URLsFromAnotherProcessShowAlertsAndActivitiesAndIdleCostsNothing) {
    startPanel();
    const int middle = screenWidth / 2;

    // Nothing to show: the top centre is the desktop.
    Screenshot empty = screenshot();
    EXPECT_LT(empty.darkShare(middle - 100, 0, middle + 100, 30), 0.05);

    // Another program posts a progress item: the compact panel shows it, a black bar at the top.
    const auto compactShown = [&](const Screenshot& shot) {
        return shot.darkShare(middle - 55, 4, middle + 55, 24) > 0.85 &&
               shot.darkShare(middle - 150, 60, middle + 150, 120) < 0.05;
    };
    ASSERT_EQ(
        run({NOCTAVEL_EXECUTABLE, "mirelight://update?id=build&title=Compiling&progress=0.4"}), 0);
    ASSERT_TRUE(eventually([&] { return compactShown(screenshot()); }))
        << "the compact panel did not show the activity";
    EXPECT_LT(screenshot().darkShare(0, 0, 300, 200), 0.05) << "only the panel is dark";

    // Ending it announces the end: the alert drops the panel open at the top centre.
    ASSERT_EQ(run({NOCTAVEL_EXECUTABLE, "mirelight://end?id=build"}), 0);
    ASSERT_TRUE(eventually([&] {
        const Screenshot shot = screenshot();
        return shot.darkShare(middle - 200, 0, middle + 200, 70) > 0.7 &&
               shot.darkShare(0, 0, 300, 200) < 0.05 &&
               shot.darkShare(middle - 200, 300, middle + 200, 400) < 0.05;
    })) << "the alert did not drop the panel open";

    // When the alert has gone nothing is left to show: the panel disappears.
    ASSERT_TRUE(eventually(
        [&] { return screenshot().darkShare(middle - 200, 0, middle + 200, 90) < 0.02; }, 15))
        << "the panel stayed after the activity ended";

    // Malformed URLs from other programs change nothing.
    ASSERT_EQ(run({NOCTAVEL_EXECUTABLE, "mirelight://timer?seconds=abc"}), 0);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_LT(screenshot().darkShare(middle - 150, 0, middle + 150, 90), 0.05);

    // Idle: the one-second refresh is all the process does.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long before = contextSwitches(panel->pid());
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const long wakeUps = contextSwitches(panel->pid()) - before;
    RecordProperty("idle_wakeups_10s", static_cast<int>(wakeUps));
    EXPECT_LE(wakeUps, 60) << "an idle panel should wake about once a second";

    // SIGTERM ends it cleanly, leaving no socket behind.
    const pid_t shell = panel->pid();
    ::kill(shell, SIGTERM);
    EXPECT_EQ(waitForExit(shell, 20), 0) << readFile(trace);
    EXPECT_FALSE(std::filesystem::exists(home.path() / "runtime" / "noctavel" /
                                         ("local.noctavel.youtube." + std::to_string(::getuid()))));
}

// The front program hands URLs to a panel that runs and starts the panel only when none does. Its
// copy here sits beside a stand-in panel program that notes each start, so whether it started
// the panel shows.
TEST_F(PanelEndToEnd, TheFrontProgramHandsURLsToTheRunningPanelAndStartsItOtherwise) {
    const auto bundle = home.path() / "Copy" / "Contents" / "Linux";
    std::filesystem::create_directories(bundle);
    std::filesystem::copy_file(NOCTAVEL_EXECUTABLE, bundle / "noctavel");
    const auto starts = home.path() / "panel-starts.txt";
    std::ofstream(bundle / "noctavel-panel")
        << "#!/bin/sh\necho \"$*\" >> '" << starts.string() << "'\n";
    std::filesystem::permissions(bundle / "noctavel-panel", std::filesystem::perms::owner_all);
    const std::string front = (bundle / "noctavel").string();
    const std::string timer = "mirelight://timer?seconds=90&title=Tea";

    // No panel runs: every start, with URLs or without, is the panel's, with its arguments.
    ASSERT_EQ(run({front, timer}), 0);
    ASSERT_EQ(run({front, "--expanded"}), 0);
    EXPECT_EQ(readFile(starts), timer + "\n--expanded\n");

    startPanel();
    const int middle = screenWidth / 2;
    // A malformed URL reaches the panel and changes nothing there.
    ASSERT_EQ(run({front, "mirelight://timer?seconds=abc"}), 0);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_LT(screenshot().darkShare(middle - 150, 0, middle + 150, 90), 0.05);
    // A timer shows in the running panel.
    ASSERT_EQ(run({front, timer}), 0);
    EXPECT_TRUE(eventually([&] {
        const Screenshot shot = screenshot();
        return shot.darkShare(middle - 55, 4, middle + 55, 24) > 0.85;
    })) << "the running panel did not show the timer";
    EXPECT_EQ(readFile(starts), timer + "\n--expanded\n") << "the panel program started again";
}

// A player that names a FIFO as the file it plays (mpv playing from a named pipe does): the
// artwork read must not wait for a writer, and SIGTERM must end the program at once.
TEST_F(PanelEndToEnd, APlayerPlayingFromAFifoNeitherHangsArtworkNorTheEnd) {
    if (!FakeSpotify::python())
        GTEST_SKIP() << "python3 with GObject introspection (Debian python3-gi) is needed";
    const auto fifo = home.path() / "stream.mp3";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    FakeSpotify player(bus->address(), pulse->address(),
                       {"--bus-name", "vlc", "--identity", "VLC media player", "--desktop-entry",
                        "vlc", "--url", "file://" + fifo.string()},
                       "vlc");
    startPanel();
    ASSERT_TRUE(eventually(
        [&] { return readFile(trace).find("media: org.videolan.vlc") != std::string::npos; }, 20))
        << readFile(trace);
    std::this_thread::sleep_for(std::chrono::seconds(1)); // the artwork read has begun
    const pid_t shell = panel->pid();
    ::kill(shell, SIGTERM);
    const auto exited = waitForExit(shell, 10);
    if (!exited) {
        // Free the reader so the program can end and the test report.
        platform::Fd writer(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
    }
    EXPECT_EQ(exited, 0) << "still running 10 s after SIGTERM";
}

// Users restart their compositor and toggle compositing in the window manager: each time the
// panel's window is made anew for the other visual, and it must come back at the top centre.
TEST_F(PanelEndToEnd, ThePanelStaysAtTheTopCentreWhenTheCompositorComesAndGoes) {
    startPanel();
    const int middle = screenWidth / 2;
    ASSERT_EQ(
        run({NOCTAVEL_EXECUTABLE, "mirelight://update?id=build&title=Compiling&progress=0.4"}), 0);
    const auto atTopCentre = [&](const Screenshot& shot) {
        return shot.darkShare(middle - 55, 4, middle + 55, 24) > 0.85 &&
               shot.darkShare(0, 0, 300, 100) < 0.05;
    };
    ASSERT_TRUE(eventually([&] { return atTopCentre(screenshot()); }))
        << "the compact panel did not show";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // The change reaches the panel a moment after the compositor goes or comes; the window
        // made anew must be at the top centre then and stay there.
        compositor.reset(); // stops it
        std::this_thread::sleep_for(std::chrono::seconds(2));
        ASSERT_TRUE(eventually([&] { return atTopCentre(screenshot()); }))
            << "without the compositor the panel left the top centre";
        compositor.emplace(std::vector<std::string>{*findProgram("xcompmgr")}, environment());
        std::this_thread::sleep_for(std::chrono::seconds(2));
        ASSERT_TRUE(eventually([&] { return atTopCentre(screenshot()); }))
            << "with the compositor back the panel left the top centre";
    }
}

} // namespace

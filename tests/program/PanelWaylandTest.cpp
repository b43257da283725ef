// The real program from the build bundle on a headless sway, run by an ordinary account (see
// UserDesktop), driven by URLs from a second process and by a pointer, and checked by pictures
// of the screen taken with grim and by what the player and the window below heard: on Wayland
// the panel is a layer-shell surface, so this is the path that shows whether it appears and
// takes clicks at all.
#include "tests/program/UserDesktop.h"

#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

class PanelWayland : public UserDesktop {
protected:
    void SetUp() override {
        for (const char* program : {"sway", "swaybg", "grim"})
            if (!findProgram(program))
                GTEST_SKIP() << program << " is needed (Debian sway, grim)";
        if (auto missing = missingPeer())
            GTEST_SKIP() << *missing;
        prepareAccount();
        const auto& dir = home.path();

        std::ofstream(dir / "sway.conf")
            << "output HEADLESS-1 resolution " << screenWidth << "x" << screenHeight << "\n"
            << "output * bg #3366cc solid_color\n"
            << "xwayland disable\n";
        compositor.emplace(
            account.command(withOutputTo({*findProgram("sway"), "-c", (dir / "sway.conf").string()},
                                         dir / "out" / "sway.log")),
            environment({{"WLR_BACKENDS", "headless"},
                         {"WLR_LIBINPUT_NO_DEVICES", "1"},
                         {"WLR_RENDERER", "pixman"}}));
        ASSERT_TRUE(eventually([&] { return !(waylandDisplay = findWaylandSocket()).empty(); }, 20))
            << "sway did not open a Wayland socket:\n"
            << readFile(dir / "out" / "sway.log");

        startBus();

        // The desktop is up once the background is painted at the configured size.
        Screenshot shot;
        ASSERT_TRUE(eventually(
            [&] {
                shot = screenshot();
                return shot.complete() && shot.at(screenWidth / 2, 10).desktop();
            },
            20))
            << "no blue " << screenWidth << "x" << screenHeight
            << " desktop in grim's picture (got " << shot.width << "x" << shot.height << ")\n"
            << readFile(dir / "out" / "sway.log");
    }

    void TearDown() override {
        if (pointer)
            command("end");
    }

    // sway names its sockets itself; the runtime directory is private, so each is the only
    // one of its kind.
    std::string findWaylandSocket() const {
        const auto path = findInRuntime("wayland-");
        return path.empty() ? path : std::filesystem::path(path).filename().string();
    }

    std::string findInRuntime(const std::string& prefix) const {
        std::error_code ignored;
        for (const auto& entry :
             std::filesystem::directory_iterator(home.path() / "runtime", ignored)) {
            const auto name = entry.path().filename().string();
            if (name.starts_with(prefix) && entry.is_socket(ignored))
                return entry.path().string();
        }
        return {};
    }

    std::map<std::string, std::string> displayEnvironment() const override {
        return {{"DISPLAY", ""},
                {"WAYLAND_DISPLAY", waylandDisplay},
                {"SWAYSOCK", ""},
                {"I3SOCK", ""},
                {"GDK_BACKEND", "wayland"}};
    }

    Screenshot screenshot() {
        const auto file = home.path() / "out" / "shot.ppm";
        std::filesystem::remove(file);
        if (runAsUser({*findProgram("grim"), "-t", "ppm", file.string()}) != 0)
            return {};
        return readPpm(file);
    }

    // The seat's pointer: headless sway has no input device, so a virtual one is added.
    void startPointer() {
        commands = home.path() / "out" / "pointer";
        ASSERT_EQ(::mkfifo(commands.c_str(), 0600), 0);
        account.own(commands);
        pointerLog = home.path() / "out" / "pointer.log";
        pointer.emplace(account.command(withOutputTo(
                            {reachable(NOCTAVEL_VIRTUAL_POINTER, 0), std::to_string(screenWidth),
                             std::to_string(screenHeight), commands.string()},
                            pointerLog)),
                        environment());
        ASSERT_TRUE(eventually([&] { return readFile(pointerLog).find("ready") == 0; }, 20))
            << readFile(pointerLog);
    }

    // Tells the pointer what to do and waits until the compositor has handled it.
    void command(const std::string& line) {
        const std::string answer = "done " + line + "\n";
        const auto answers = [&] {
            const std::string log = readFile(pointerLog);
            size_t count = 0;
            for (size_t at = log.find(answer); at != std::string::npos;
                 at = log.find(answer, at + 1))
                ++count;
            return count;
        };
        const size_t before = answers();
        // Never blocks: without the pointer process to read it, the FIFO refuses to open.
        const int fifo = ::open(commands.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fifo, 0) << "the pointer is gone\n" << readFile(pointerLog);
        const std::string text = line + "\n";
        const bool written =
            ::write(fifo, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::close(fifo);
        ASSERT_TRUE(written);
        if (line != "end")
            ASSERT_TRUE(eventually([&] { return answers() > before; }, 10)) << line << "\n"
                                                                            << readFile(pointerLog);
    }

    void click(int x, int y, int button = 1) {
        command("move " + std::to_string(x) + " " + std::to_string(y));
        command("press " + std::to_string(button));
        command("release " + std::to_string(button));
    }

    std::string waylandDisplay;
    std::optional<ChildProcess> compositor;
    std::filesystem::path commands;
    std::filesystem::path pointerLog;
    std::optional<ChildProcess> pointer;
};

TEST_F(PanelWayland, LayerSurfaceShowsActivityThenAlertThenLeavesAndTheProgramEndsOnSigterm) {
    startPanel();
    const int middle = screenWidth / 2;

    // Nothing to show: the top centre is the desktop.
    Screenshot empty = screenshot();
    ASSERT_TRUE(empty.complete());
    EXPECT_LT(empty.darkShare(middle - 100, 0, middle + 100, 30), 0.05) << readFile(trace);

    // Another program posts a progress item: the compact panel, a black bar centred at the top
    // edge, with the desktop around it.
    const auto compactShown = [&](const Screenshot& shot) {
        return shot.darkShare(middle - 55, 4, middle + 55, 24) > 0.85 &&
               shot.darkShare(middle - 150, 60, middle + 150, 120) < 0.05 &&
               shot.darkShare(0, 0, 300, 200) < 0.05 &&
               shot.darkShare(screenWidth - 300, 0, screenWidth, 200) < 0.05;
    };
    ASSERT_EQ(post("mirelight://update?id=build&title=Compiling&progress=0.4"), 0);
    ASSERT_TRUE(eventually([&] { return compactShown(screenshot()); }))
        << "the compact panel did not show the activity\n"
        << readFile(trace);

    // Ending it announces the end: the alert drops the panel open, wider and deeper, still only
    // at the top centre.
    ASSERT_EQ(post("mirelight://end?id=build"), 0);
    ASSERT_TRUE(eventually([&] {
        const Screenshot shot = screenshot();
        return shot.darkShare(middle - 200, 0, middle + 200, 70) > 0.7 &&
               shot.darkShare(0, 0, 300, 200) < 0.05 &&
               shot.darkShare(middle - 200, 300, middle + 200, 400) < 0.05;
    })) << "the alert did not drop the panel open\n"
        << readFile(trace);

    // When the alert has gone nothing is left to show: the panel disappears.
    ASSERT_TRUE(eventually(
        [&] {
            const Screenshot shot = screenshot();
            return shot.complete() && shot.darkShare(middle - 200, 0, middle + 200, 90) < 0.02;
        },
        15))
        << "the panel stayed after the activity ended\n"
        << readFile(trace);

    // SIGTERM ends it cleanly, taking its socket for browser helpers with it.
    const auto port = home.path() / "runtime" / "noctavel" /
                      ("local.noctavel.youtube." + std::to_string(account.uid));
    EXPECT_TRUE(std::filesystem::exists(port));
    const pid_t shell = panel->pid();
    ::kill(shell, SIGTERM);
    EXPECT_EQ(waitForExit(shell, 20), 0) << readFile(trace);
    EXPECT_FALSE(std::filesystem::exists(port));
}

// Where a bright glyph (the play/pause button) is in the rectangle: the centre of its bright
// pixels, or nothing.
std::optional<std::pair<int, int>> brightCentre(const Screenshot& shot, int x0, int y0, int x1,
                                                int y1) {
    long sumX = 0, sumY = 0, count = 0;
    for (int y = y0; y < std::min(y1, shot.height); ++y)
        for (int x = x0; x < std::min(x1, shot.width); ++x)
            if (const Pixel p = shot.at(x, y); p.r > 200 && p.g > 200 && p.b > 200) {
                sumX += x;
                sumY += y;
                ++count;
            }
    if (count < 20)
        return std::nullopt;
    return std::pair{static_cast<int>(sumX / count), static_cast<int>(sumY / count)};
}

// How many sampled points of the rectangle are light grey to white (a menu's background).
double lightShare(const Screenshot& shot, int x0, int y0, int x1, int y1) {
    int light = 0, all = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, shot.height); y += 4)
        for (int x = std::max(x0, 0); x < std::min(x1, shot.width); x += 4, ++all) {
            const Pixel p = shot.at(x, y);
            light += p.r > 200 && p.g > 200 && p.b > 200 ? 1 : 0;
        }
    return all ? static_cast<double>(light) / all : 0;
}

TEST_F(PanelWayland, ClicksOpenThePanelReachThePlayerOpenTheMenuAndPassBesideIt) {
    startPointer();
    startWindowBelow();
    startPlayer();
    giveConsent();
    startPanel();
    const int middle = screenWidth / 2;

    // The player plays: the compact panel shows it, and nothing else of the top is dark.
    const auto compact = [&](const Screenshot& shot) {
        return shot.darkShare(middle - 55, 4, middle + 55, 24) > 0.85 &&
               shot.darkShare(middle - 150, 60, middle + 150, 120) < 0.05;
    };
    ASSERT_TRUE(eventually([&] { return compact(screenshot()); }, 30))
        << "the compact panel never showed the player\n"
        << readFile(trace);

    // A click on the notch opens it.
    click(middle, 12);
    Screenshot open;
    ASSERT_TRUE(eventually([&] {
        open = screenshot();
        return open.darkShare(middle - 150, 60, middle + 150, 120) > 0.7;
    })) << "a click on the notch did not open it\n"
        << readFile(trace);

    // Play/pause, the bright glyph at the centre of the transport row (below the progress track,
    // above the window under the panel), reaches the player.
    const auto playPause = brightCentre(open, middle - 30, 130, middle + 30, 180);
    ASSERT_TRUE(playPause) << "no play/pause glyph in the open panel";
    click(playPause->first, playPause->second);
    EXPECT_TRUE(eventually([&] { return playerGot("Pause") || playerGot("PlayPause"); }))
        << "the press never reached the player\n"
        << readFile(trace);

    // A right click on the notch opens the menu: light rows over the black panel.
    const double lightBefore = lightShare(screenshot(), middle, 20, middle + 200, 200);
    click(middle, 10, 3);
    ASSERT_TRUE(traced("status menu opened", 10)) << readFile(trace);
    EXPECT_TRUE(eventually([&] {
        return lightShare(screenshot(), middle, 20, middle + 200, 200) > lightBefore + 0.3;
    })) << "no menu on the screen";
    // A click elsewhere closes the menu.
    click(60, screenHeight - 60);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    // Beside the notch, a click goes through to the window below.
    const int pressesBefore = belowGot("press 1");
    click(middle - 400, 40);
    EXPECT_TRUE(eventually([&] { return belowGot("press 1") > pressesBefore; }, 10))
        << "the click beside the notch never reached the window below";
}

// A new resolution moves the layer surface to the new top centre.
TEST_F(PanelWayland, ThePanelFollowsTheScreenToItsNewSize) {
    startPanel();
    ASSERT_EQ(post("mirelight://timer?seconds=600&title=Tea"), 0);
    const auto compactAt = [&](const Screenshot& shot, int middle) {
        return shot.darkShare(middle - 55, 4, middle + 55, 24) > 0.85 &&
               shot.darkShare(middle + 150, 0, middle + 400, 40) < 0.05;
    };
    ASSERT_TRUE(eventually([&] { return compactAt(screenshot(), screenWidth / 2); }, 20))
        << readFile(trace);

    const auto socket = findInRuntime("sway-ipc.");
    ASSERT_FALSE(socket.empty()) << "no sway IPC socket";
    ASSERT_EQ(runAsUser({*findProgram("swaymsg"), "-s", socket, "output", "HEADLESS-1",
                         "resolution", "1024x768"}),
              0);
    EXPECT_TRUE(eventually(
        [&] {
            const Screenshot shot = screenshot();
            return shot.width == 1024 && compactAt(shot, 512);
        },
        20))
        << "the panel did not move to the new top centre\n"
        << readFile(trace);
}

} // namespace

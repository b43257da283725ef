// The real program on GNOME's compositor, mutter, headless, run by an ordinary account (see
// UserDesktop). mutter offers no layer shell, so the program goes through XWayland by itself:
// the panel is an X window at the top centre, read and clicked with xdotool on XWayland's
// display, while the user's environment stays a Wayland one.
#include "tests/program/UserDesktop.h"

#include <gtest/gtest.h>
#include <regex>
#include <sys/stat.h>

using namespace testing_support;

namespace {

class PanelXWayland : public UserDesktop {
protected:
    void SetUp() override {
        for (const char* program : {"mutter", "Xwayland", "xdotool"})
            if (!findProgram(program))
                GTEST_SKIP() << program << " is needed (Debian mutter, xwayland, xdotool)";
        if (auto missing = missingPeer())
            GTEST_SKIP() << *missing;
        // XWayland puts its sockets in the machine's shared folder for X sockets, which a
        // desktop's user cannot make.
        struct stat folder {};
        if (::stat("/tmp/.X11-unix", &folder) != 0) {
            if (::getuid() != 0)
                GTEST_SKIP() << "/tmp/.X11-unix is missing and only root may make it";
            ASSERT_EQ(::mkdir("/tmp/.X11-unix", 01777), 0);
            ASSERT_EQ(::chmod("/tmp/.X11-unix", 01777), 0);
        }
        prepareAccount();
        startBus();

        const auto log = home.path() / "out" / "mutter.log";
        compositor.emplace(
            account.command(withOutputTo(
                {*findProgram("mutter"), "--headless", "--wayland", "--virtual-monitor",
                 std::to_string(screenWidth) + "x" + std::to_string(screenHeight)},
                log)),
            environment());
        const std::regex announced("Using public X11 display (:[0-9]+)");
        ASSERT_TRUE(eventually(
            [&] {
                std::smatch match;
                const std::string text = readFile(log);
                if (std::regex_search(text, match, announced))
                    xDisplay = match[1];
                waylandDisplay = findInRuntime("wayland-");
                xAuthority = findInRuntime(".mutter-Xwaylandauth.");
                return !xDisplay.empty() && !waylandDisplay.empty() && !xAuthority.empty();
            },
            30))
            << "mutter did not start with XWayland:\n"
            << readFile(log);
    }

    std::string findInRuntime(const std::string& prefix) const {
        std::error_code ignored;
        for (const auto& entry :
             std::filesystem::directory_iterator(home.path() / "runtime", ignored)) {
            const auto name = entry.path().filename().string();
            if (name.starts_with(prefix) && !name.ends_with(".lock"))
                return prefix == "wayland-" ? name : entry.path().string();
        }
        return {};
    }

    // The user's Wayland session as mutter gives it: both displays, no backend forced.
    std::map<std::string, std::string> displayEnvironment() const override {
        return {{"DISPLAY", xDisplay},
                {"XAUTHORITY", xAuthority},
                {"WAYLAND_DISPLAY", waylandDisplay},
                {"GDK_BACKEND", ""}};
    }

    // xdotool on XWayland's display; its output.
    std::string xdotool(const std::vector<std::string>& arguments) {
        const auto out = home.path() / "out" / "xdotool.txt";
        std::vector<std::string> command{*findProgram("xdotool")};
        command.insert(command.end(), arguments.begin(), arguments.end());
        EXPECT_EQ(runAsUser(withOutputTo(command, out)), 0) << readFile(out);
        return readFile(out);
    }

    void click(int x, int y, int button = 1) {
        xdotool({"mousemove", std::to_string(x), std::to_string(y)});
        xdotool({"mousemove_relative", "1", "0"});
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        xdotool({"click", std::to_string(button)});
    }

    // The panel's window on XWayland: "x y width height", or empty while it has none shown.
    std::string panelGeometry() {
        const std::string found = xdotool({"search", "--onlyvisible", "--name", "^Noctavel$"});
        std::istringstream ids(found);
        std::string id;
        if (!(ids >> id))
            return {};
        const std::string shell = xdotool({"getwindowgeometry", "--shell", id});
        std::map<std::string, std::string> values;
        std::istringstream lines(shell);
        for (std::string line; std::getline(lines, line);)
            if (const auto equals = line.find('='); equals != std::string::npos)
                values[line.substr(0, equals)] = line.substr(equals + 1);
        return values["X"] + " " + values["Y"] + " " + values["WIDTH"] + " " + values["HEIGHT"];
    }

    std::string xDisplay;
    std::string xAuthority;
    std::string waylandDisplay;
    std::optional<ChildProcess> compositor;
};

TEST_F(PanelXWayland, WithoutLayerShellThePanelUsesXWaylandAtTheTopCentreAndTakesClicks) {
    // Another application's window under the panel, on XWayland like the panel.
    startWindowBelow({{"GDK_BACKEND", "x11"}});
    startPlayer();
    giveConsent();
    startPanel();
    EXPECT_TRUE(traced("unavailable: layer shell: the compositor offers none, so the panel uses "
                       "XWayland"))
        << readFile(trace);

    // The player plays: the panel shows, its window centred on the top edge.
    std::string geometry;
    ASSERT_TRUE(eventually([&] { return !(geometry = panelGeometry()).empty(); }, 30))
        << "the panel never showed\n"
        << readFile(trace);
    std::istringstream numbers(geometry);
    int x = 0, y = 0, width = 0, height = 0;
    numbers >> x >> y >> width >> height;
    EXPECT_EQ(y, 0) << geometry;
    EXPECT_NEAR(x + width / 2.0, screenWidth / 2.0, 1) << geometry;

    // A click on the notch opens it. XWayland's pictures of the screen are black where no X
    // client draws for it, so the proof is the next click: play/pause in the transport row, 157
    // pixels down, exists only in the open panel, and it reaches the player.
    const int middle = screenWidth / 2;
    click(middle, 12);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    click(middle, 157);
    EXPECT_TRUE(eventually([&] { return playerGot("Pause") || playerGot("PlayPause"); }))
        << "the press never reached the player\n"
        << readFile(trace);

    // A right click on the notch opens the menu.
    click(middle, 10, 3);
    EXPECT_TRUE(traced("status menu opened", 10)) << readFile(trace);
    xdotool({"key", "Escape"});

    // Beside the notch, a click reaches the window below.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const int pressesBefore = belowGot("press 1");
    click(middle - 400, 40);
    EXPECT_TRUE(eventually([&] { return belowGot("press 1") > pressesBefore; }, 10))
        << "the click beside the notch never reached the window below";
}

} // namespace

// The real program on X11 at twice the scale (GDK_SCALE=2 on a 2560x1600 screen, the size of a
// HiDPI laptop), run by an ordinary account (see UserDesktop) under a compositor: the panel is
// placed and drawn in GDK's pixels while the X server, xdotool and the pictures speak device
// pixels, so every click here lands where a user's would.
#include "tests/program/UserDesktop.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

constexpr int deviceWidth = 2560;
constexpr int deviceHeight = 1600;

class PanelScaledX11 : public UserDesktop {
protected:
    void SetUp() override {
        for (const char* program : {"Xvfb", "xcompmgr", "xsetroot", "xdotool", "ffmpeg"})
            if (!findProgram(program))
                GTEST_SKIP() << program
                             << " is needed (Debian xvfb, xcompmgr, x11-xserver-utils, xdotool, "
                                "ffmpeg)";
        if (auto missing = missingPeer())
            GTEST_SKIP() << *missing;
        prepareAccount();
        xserver.emplace(std::to_string(deviceWidth) + "x" + std::to_string(deviceHeight) + "x24");
        ASSERT_TRUE(xserver->ready()) << "Xvfb did not start";
        startBus();
        ASSERT_EQ(runAsUser({*findProgram("xsetroot"), "-solid", "#3366cc"}), 0);
        compositor.emplace(account.command({*findProgram("xcompmgr")}), environment());
    }

    std::map<std::string, std::string> displayEnvironment() const override {
        return {{"DISPLAY", xserver->display()},
                {"WAYLAND_DISPLAY", ""},
                {"GDK_BACKEND", "x11"},
                {"GDK_SCALE", "2"}};
    }

    void xdotool(const std::vector<std::string>& arguments) {
        std::vector<std::string> command{*findProgram("xdotool")};
        command.insert(command.end(), arguments.begin(), arguments.end());
        ASSERT_EQ(runAsUser(command), 0);
    }

    // A click where the X server counts pixels: device pixels.
    void click(int x, int y, int button = 1) {
        xdotool({"mousemove", std::to_string(x), std::to_string(y)});
        xdotool({"mousemove_relative", "1", "0"});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        xdotool({"click", std::to_string(button)});
    }

    Screenshot screenshot() {
        const auto file = home.path() / "out" / "shot.ppm";
        std::filesystem::remove(file);
        const int status = runAsUser(
            {*findProgram("ffmpeg"), "-loglevel", "error", "-y", "-f", "x11grab", "-video_size",
             std::to_string(deviceWidth) + "x" + std::to_string(deviceHeight), "-i",
             xserver->display(), "-frames:v", "1", "-c:v", "ppm", "-f", "image2", file.string()});
        EXPECT_EQ(status, 0) << "ffmpeg could not take a picture of the screen";
        return readPpm(file);
    }

    std::optional<DesktopXServer> xserver;
    std::optional<ChildProcess> compositor;
};

TEST_F(PanelScaledX11, AtTwiceTheScaleClicksOpenThePanelReachThePlayerAndPassBesideIt) {
    startWindowBelow();
    startPlayer();
    giveConsent();
    startPanel();
    const int middle = deviceWidth / 2;

    // The compact panel at the top centre, in device pixels twice its size at 1x.
    ASSERT_TRUE(eventually(
        [&] {
            const Screenshot shot = screenshot();
            return shot.darkShare(middle - 110, 8, middle + 110, 48) > 0.85 &&
                   shot.darkShare(middle - 300, 120, middle + 300, 240) < 0.05;
        },
        30))
        << "the compact panel never showed the player\n"
        << readFile(trace);

    // A click at its centre opens it.
    click(middle, 24);
    ASSERT_TRUE(eventually([&] {
        return screenshot().darkShare(middle - 300, 120, middle + 300, 240) > 0.7;
    })) << "a click on the notch did not open it\n"
        << readFile(trace);

    // Play/pause sits at the centre of the transport row, 157 GDK pixels down.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    click(middle, 2 * 157);
    EXPECT_TRUE(eventually([&] { return playerGot("Pause") || playerGot("PlayPause"); }))
        << "the press never reached the player\n"
        << readFile(trace);

    // A right click on the notch opens the menu.
    click(middle, 20, 3);
    EXPECT_TRUE(traced("status menu opened", 10)) << readFile(trace);
    xdotool({"key", "Escape"});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    // Beside the notch, a click reaches the window below.
    const int pressesBefore = belowGot("press 1");
    click(middle - 800, 80);
    EXPECT_TRUE(eventually([&] { return belowGot("press 1") > pressesBefore; }, 10))
        << "the click beside the notch never reached the window below";
}

// Without a notch the pill is the way back to a player paused from it: once its item has gone,
// hovering the top centre brings it back and its play button resumes the player.
TEST_F(PanelScaledX11, APlayerPausedFromThePanelIsResumedFromTheTopCentre) {
    startPlayer();
    giveConsent();
    startPanel();
    const int middle = deviceWidth / 2;
    const auto shown = [&] {
        return screenshot().darkShare(middle - 110, 8, middle + 110, 48) > 0.85;
    };
    ASSERT_TRUE(eventually(shown, 30)) << readFile(trace);

    click(middle, 24);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    click(middle, 2 * 157);
    ASSERT_TRUE(eventually([&] { return playerGot("Pause") || playerGot("PlayPause"); }))
        << readFile(trace);

    // Away from the panel, which closes; the paused item leaves after its hold.
    click(200, deviceHeight - 200);
    std::this_thread::sleep_for(std::chrono::seconds(8));
    ASSERT_FALSE(shown()) << "the paused item is still shown\n" << readFile(trace);

    // Hovering the top centre brings it back; its play button resumes the player.
    xdotool({"mousemove", std::to_string(middle), "4"});
    xdotool({"mousemove_relative", "1", "0"});
    ASSERT_TRUE(eventually(shown, 10)) << "hovering the top centre did not bring it back\n"
                                       << readFile(trace);
    click(middle, 24);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    click(middle, 2 * 157);
    EXPECT_TRUE(eventually([&] { return playerGot("Play") || playerGot("PlayPause"); }))
        << readFile(trace);
}

} // namespace

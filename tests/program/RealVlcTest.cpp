// Real VLC with its D-Bus control turned off, run by an ordinary account (see UserDesktop): it
// publishes no player, so the panel knows it only as a program making sound, and shows it as
// such rather than nothing.
#include "tests/program/UserDesktop.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

class RealVlc : public UserDesktop {
protected:
    void SetUp() override {
        for (const char* program : {"Xvfb", "vlc", "ffmpeg"})
            if (!findProgram(program))
                GTEST_SKIP() << program << " is needed (Debian xvfb, vlc-bin, ffmpeg)";
        if (auto missing = missingPeer())
            GTEST_SKIP() << *missing;
        prepareAccount();
        xserver.emplace();
        ASSERT_TRUE(xserver->ready()) << "Xvfb did not start";
        startBus();
        pulse.emplace(std::vector<TemporaryPulseServer::Sink>{{"speakers", "Speakers"}}, account);
        ASSERT_TRUE(pulse->ready()) << "the audio server did not start";
    }

    std::map<std::string, std::string> displayEnvironment() const override {
        return {{"DISPLAY", xserver->display()}, {"WAYLAND_DISPLAY", ""}, {"GDK_BACKEND", "x11"}};
    }

    // A minute of tone the account can read.
    std::string tone() {
        const auto file = home.path() / "out" / "tone.wav";
        EXPECT_EQ(runAsUser({*findProgram("ffmpeg"), "-loglevel", "error", "-y", "-f", "lavfi",
                             "-i", "sine=frequency=440:duration=60", file.string()}),
                  0);
        return file.string();
    }

    std::optional<DesktopXServer> xserver;
    std::optional<ChildProcess> vlc;
};

TEST_F(RealVlc, WithoutItsDBusControlItIsShownAsAProgramMakingSound) {
    giveConsent();
    vlc.emplace(account.command({*findProgram("vlc"), "-I", "dummy", "--no-dbus", "--aout", "pulse",
                                 "--no-video", tone()}),
                environment());
    startPanel();
    // Playing, with the controls the desktop gives any window, and no seeking: no player answers.
    EXPECT_TRUE(traced("media: org.videolan.vlc, episode metadata: true, playing: true, "
                       "artwork: false, control: true, YouTube: false, scrubbing: false"))
        << readFile(trace);
}

} // namespace

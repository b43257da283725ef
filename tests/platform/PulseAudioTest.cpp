/*
 * Runs the audio status and media source code against a real pulseaudio started for each test,
 * with two sinks and with tone players copied under the names of known applications. The fixture
 * points PULSE_SERVER at that server and installs fake services with the real media ones added,
 * then puts the earlier services back. The server reports changes in its own time, so what players
 * or the server do is awaited by polling.
 */
#include "media/AudioStatus.h"
#include "media/MediaSource.h"
#include "platform/fake/FakePlatform.h"
#include "platform/linux/LinuxMediaServices.h"
#include "tests/support/TemporaryPulseServer.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

class RealAudioServer : public ::testing::Test {
protected:
    void SetUp() override {
        pacat = findProgram("pacat");
        if (!TemporaryPulseServer::binary() || !pacat)
            GTEST_SKIP() << "pulseaudio and pacat (Debian pulseaudio, pulseaudio-utils) are needed";
        server.emplace(std::vector<TemporaryPulseServer::Sink>{{"speakers", "Speakers"},
                                                               {"headphones", "Headphones"}});
        ASSERT_TRUE(server->ready()) << "the test's pulseaudio did not start";
        useServer(server->address());
    }

    // Also runs after a skip or a failed start, when there may be no media object to reset. The
    // earlier services go back first, so that the installed set no longer refers to the media
    // object when it is destroyed.
    void TearDown() override {
        platform::install(previous);
        media.reset();
        ::unsetenv("PULSE_SERVER");
    }

    // Can be called again to move to another server, as the last test does. The address reaches
    // the media services only through the environment, so it is set before they are made.
    void useServer(const std::string& address) {
        ::setenv("PULSE_SERVER", address.c_str(), 1);
        platform::linux_impl::LinuxMediaServices::Options options;
        options.useDisplay = false;
        media.reset();
        media.emplace(options);
        auto set = fake.fakeServices();
        media->addTo(set);
        platform::install(set);
    }

    // A tone player that /proc reports under the given executable name.
    std::unique_ptr<ChildProcess> playAs(const std::string& name) {
        auto program = copyProgramAs(*pacat, server->directory() / "bin" / name);
        return std::make_unique<ChildProcess>(server->toneArguments(program),
                                              server->clientEnvironment());
    }

    std::vector<std::string> outputNames() {
        std::vector<std::string> names;
        for (const auto& output : AudioStatus::availableOutputs())
            names.push_back(output.name);
        return names;
    }

    platform::fake::FakePlatform fake;
    // Taken when the fixture is constructed, before SetUp installs anything over it.
    platform::Services previous = platform::services();
    std::optional<std::string> pacat;
    std::optional<TemporaryPulseServer> server;
    std::optional<platform::linux_impl::LinuxMediaServices> media;
};

TEST_F(RealAudioServer, SoundingPlayerIsFoundAndStopsBeingFound) {
    EXPECT_FALSE(AudioStatus::activePlayer());
    auto tone = playAs("vlc");
    ASSERT_TRUE(tone->running());

    ASSERT_TRUE(eventually([] { return AudioStatus::activePlayer().has_value(); }));
    auto active = AudioStatus::activePlayer();
    EXPECT_EQ(active->pid, tone->pid());
    EXPECT_EQ(active->bundleIdentifier, "org.videolan.vlc");
    EXPECT_TRUE(AudioStatus::isPlaying(tone->pid()));
    // The test's own process plays nothing; a yes here would mean that the pid is not looked at.
    EXPECT_FALSE(AudioStatus::isPlaying(::getpid()));

    MediaSource source;
    auto item = source.read();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->bundle, "org.videolan.vlc");
    EXPECT_TRUE(item->playing);
    EXPECT_EQ(item->subtitle, "Audio playing");
    EXPECT_EQ(source.lastPlayer(), "org.videolan.vlc");

    tone->stop();
    EXPECT_TRUE(eventually([] { return !AudioStatus::activePlayer(); }));
    // The same source named a player a moment ago, so this shows that it lets go of one that
    // stopped.
    EXPECT_FALSE(source.read());
}

TEST_F(RealAudioServer, BrowserHelperResolvesToTheBrowser) {
    // A "chrome" that starts a "chrome" helper which plays: only the parent is an application.
    auto shell = findProgram("bash");
    ASSERT_TRUE(shell);
    auto browser = copyProgramAs(*shell, server->directory() / "browser" / "chrome");
    auto helper = copyProgramAs(*pacat, server->directory() / "helper" / "chrome");
    std::string command;
    // The command goes through a shell, so each argument is put in single quotes to stay one word.
    for (const auto& argument : server->toneArguments(helper))
        command += "'" + argument + "' ";
    // The helper runs in the background and the shell waits for it. Given just one command, bash
    // may replace itself with it, and there would be no parent process to find.
    ChildProcess chrome({browser, "-c", command + "& wait"}, server->clientEnvironment());

    ASSERT_TRUE(eventually([] { return AudioStatus::activePlayer().has_value(); }));
    auto active = AudioStatus::activePlayer();
    // The sound comes from the helper's process, yet the pid reported is that of the browser which
    // started it.
    EXPECT_EQ(active->pid, chrome.pid());
    EXPECT_EQ(active->bundleIdentifier, "com.google.Chrome");

    MediaSource source;
    auto item = source.read();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->identity, "com.google.Chrome");
    EXPECT_EQ(item->subtitle, "Audio playing");
    EXPECT_TRUE(item->isBrowserAudio());
}

TEST_F(RealAudioServer, OutputsListTheDefaultFirstAndFollowASwitch) {
    ASSERT_TRUE(eventually([this] { return outputNames().size() == 2; }));
    auto outputs = AudioStatus::availableOutputs();
    ASSERT_TRUE(AudioStatus::currentOutput());
    EXPECT_EQ(outputs[0].id, *AudioStatus::currentOutput());
    EXPECT_EQ(AudioStatus::outputName(), outputs[0].name);
    EXPECT_NE(outputs[0].id, outputs[1].id);
    // No output may have the id 0, which selectOutput refuses below.
    EXPECT_NE(outputs[0].id, 0u);
    EXPECT_NE(outputs[1].id, 0u);
    // Compared as a set, because either of the two sinks may be the default and so come first.
    const std::set<std::string> names{outputs[0].name, outputs[1].name};
    EXPECT_EQ(names, (std::set<std::string>{"Headphones", "Speakers"}));

    // Selecting the default again succeeds without a change.
    EXPECT_TRUE(AudioStatus::selectOutput(outputs[0].id));
    EXPECT_EQ(AudioStatus::outputName(), outputs[0].name);

    ASSERT_TRUE(AudioStatus::selectOutput(outputs[1].id));
    // Asked without waiting: a successful selection has to show in the current output, the name
    // and the order of the list as soon as the call returns.
    EXPECT_EQ(AudioStatus::currentOutput(), outputs[1].id);
    EXPECT_EQ(AudioStatus::outputName(), outputs[1].name);
    EXPECT_EQ(outputNames(), (std::vector<std::string>{outputs[1].name, outputs[0].name}));

    // The server's own events agree once they arrive.
    EXPECT_TRUE(eventually([&] { return AudioStatus::outputName() == outputs[1].name; }, 1));
    EXPECT_FALSE(AudioStatus::selectOutput(0));
    EXPECT_FALSE(AudioStatus::selectOutput(9999));
}

TEST_F(RealAudioServer, ServerThatDiesLeavesNoStaleState) {
    auto tone = playAs("vlc");
    ASSERT_TRUE(eventually([] { return AudioStatus::activePlayer().has_value(); }));
    server->kill();
    // All four answers must be empty at the same moment, so an output left behind after the player
    // is gone would not pass.
    EXPECT_TRUE(eventually([] {
        return !AudioStatus::activePlayer() && AudioStatus::availableOutputs().empty() &&
               !AudioStatus::currentOutput() && !AudioStatus::outputName();
    }));
    EXPECT_FALSE(AudioStatus::selectOutput(1));
}

TEST_F(RealAudioServer, MissingServerGivesEmptyResults) {
    // A socket path on which nothing listens. The server from SetUp still runs, so any output
    // found here would come from the earlier connection.
    useServer("unix:" + (server->directory() / "nobody-listens").string());
    // Asked at once and without polling, so a connection that could not be made must already read
    // as nothing there.
    EXPECT_TRUE(AudioStatus::availableOutputs().empty());
    EXPECT_FALSE(AudioStatus::activePlayer());
    EXPECT_FALSE(AudioStatus::currentOutput());
    MediaSource source;
    EXPECT_FALSE(source.read());
}

} // namespace

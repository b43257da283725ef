/*
 * Runs the real program with --check-media and compares its exit status and standard output with
 * exact text. The fixture starts a private PulseAudio server with one sink, and each test passes
 * that server's client environment to runProgram, which goes through the shell and captures the
 * output in a temporary file. The tests cover a silent server, a playing stream and a server
 * address where nothing listens.
 */
#include "tests/support/Files.h"
#include "tests/support/TemporaryPulseServer.h"

#include <fcntl.h>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

struct Outcome {
    // Stays -1 when the command did not exit normally, so it can't pass for a real exit status.
    int status = -1;
    std::string output;
};

// Runs the program with the arguments and environment, collecting standard output.
Outcome runProgram(const std::vector<std::string>& arguments,
                   const std::map<std::string, std::string>& environment) {
    // The process id keeps test processes running side by side apart; runs within one process
    // reuse the name, so they must not overlap.
    const auto outputFile =
        std::filesystem::temp_directory_path() / ("noctavel-check-" + std::to_string(::getpid()));
    // Builds KEY='value' DISPLAY= 'program' '--check-media' > 'file'. The quotes keep spaces
    // intact, but no value or argument may itself contain a single quote.
    std::string command;
    for (const auto& [key, value] : environment)
        command += key + "='" + value + "' ";
    // env passes on the inherited variables, so without this the program would see the tester's
    // own display.
    if (!environment.count("DISPLAY"))
        command += "DISPLAY= ";
    command += "'" + std::string(NOCTAVEL_EXECUTABLE) + "'";
    for (const auto& argument : arguments)
        command += " '" + argument + "'";
    command += " > '" + outputFile.string() + "'";
    Outcome outcome;
    const int raw = std::system(("env " + command).c_str());
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    outcome.output = testing_support::readFile(outputFile);
    std::filesystem::remove(outputFile);
    return outcome;
}

class MediaCheck : public ::testing::Test {
protected:
    void SetUp() override {
        pacat = findProgram("pacat");
        // Skipping here leaves server empty, and the test body does not run.
        if (!TemporaryPulseServer::binary() || !pacat)
            GTEST_SKIP() << "pulseaudio and pacat (Debian pulseaudio, pulseaudio-utils) are needed";
        server.emplace(std::vector<TemporaryPulseServer::Sink>{{"speakers", "Speakers"}});
        ASSERT_TRUE(server->ready()) << "the test's pulseaudio did not start";
    }

    std::optional<std::string> pacat;
    std::optional<TemporaryPulseServer> server;
};

TEST_F(MediaCheck, ReportsNothingWhenNothingSounds) {
    for (const auto& arguments : {std::vector<std::string>{"--check-media"},
                                  std::vector<std::string>{"--diagnostics", "--check-media"}}) {
        auto outcome = runProgram(arguments, server->clientEnvironment());
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.output, "No player reporting playback\n");
    }
}

TEST_F(MediaCheck, ReportsTheSoundingCataloguedPlayer) {
    // The copy's name makes pacat's stream count as VLC, hence org.videolan.vlc below.
    auto vlc = copyProgramAs(*pacat, server->directory() / "bin" / "vlc");
    ChildProcess tone(server->toneArguments(vlc), server->clientEnvironment());
    ASSERT_TRUE(tone.running());
    Outcome outcome;
    const std::string expected = "Player: org.videolan.vlc, episode metadata: true, URL: false\n"
                                 "Playing: true, Accessibility: false, Podcasts toggle action: "
                                 "false\n";
    // The stream needs a moment to reach the server.
    EXPECT_TRUE(eventually([&] {
        // Each try is a fresh run; the last outcome is kept for the checks below.
        outcome = runProgram({"--check-media"}, server->clientEnvironment());
        return outcome.output == expected;
    }));
    EXPECT_EQ(outcome.output, expected);
    EXPECT_EQ(outcome.status, 0);
}

TEST_F(MediaCheck, AnswersWithoutAnAudioServer) {
    auto environment = server->clientEnvironment();
    // The fixture's server is still running, so the address must point away from it.
    environment["PULSE_SERVER"] = "unix:" + (server->directory() / "nobody").string();
    auto outcome = runProgram({"--check-media"}, environment);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.output, "No player reporting playback\n");
}

} // namespace

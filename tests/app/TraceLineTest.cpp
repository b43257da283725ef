/*
 * Checks the text made from trace numbers and frames, and that tracing to a standard output nobody
 * reads leaves the process alive.
 */
#include "app/TraceLine.h"

#include "NotchAppTestSupport.h"

#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Seek failures are traced from the media queue: a closed standard output (`noctavel
// --diagnostics | head -1`) must not end the program there either.
TEST(TraceLine, SeekFailuresGoThroughTheSameWriter) {
    // The block runs in a child process. With the default SIGPIPE action and the read end closed,
    // an unguarded write would kill it by signal, so exit code 0 proves survival; code 3 marks a
    // failed setup.
    EXPECT_EXIT(
        {
            signal(SIGPIPE, SIG_DFL);
            int fds[2];
            if (pipe(fds) != 0 || dup2(fds[1], STDOUT_FILENO) < 0)
                _exit(3);
            close(fds[0]);
            app_test::AppFixture f({"noctavel", "--diagnostics"});
            f.app->mediaSource().seekDiagnostic("Spotify rejected the background seek command");
            _exit(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST(TraceLine, NumbersAreShortestWithADigitAfterThePoint) {
    struct Case {
        double value;
        const char* text;
    };
    // One third needs sixteen digits to read back as the same double, while whole numbers still
    // gain ".0".
    const Case cases[] = {{1512, "1512.0"}, {0, "0.0"},       {-46, "-46.0"},
                          {0.1, "0.1"},     {618.5, "618.5"}, {1.0 / 3, "0.3333333333333333"}};
    for (const auto& c : cases)
        EXPECT_EQ(traceNumber(c.value), c.text) << c.value;
}

TEST(TraceLine, FrameIsFourNumbersInParentheses) {
    EXPECT_EQ(traceFrame(510, 934, 492, 448), "(510.0, 934.0, 492.0, 448.0)");
    EXPECT_EQ(traceFrame(-0.5, 1e3, 0.25, 32), "(-0.5, 1000.0, 0.25, 32.0)");
}

} // namespace

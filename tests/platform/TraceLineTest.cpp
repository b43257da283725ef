/*
 * Sends trace lines through real pipes to check the bytes written and what happens when the line
 * cannot be delivered. The first case reads back what arrived; the second runs in a child process,
 * whose exit code tells the outcome.
 */
#include "platform/posix/TraceLine.h"

#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

using platform::posix::writeTraceLine;

// Writes first and reads afterwards, so the text must fit in the pipe's buffer. The write end has
// to be closed before the loop, or read would wait for more instead of returning 0 at the end.
std::string writeThroughPipe(std::string_view text) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    writeTraceLine(text, fds[1]);
    close(fds[1]);
    std::string out;
    char buffer[256];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    return out;
}

TEST(TraceLine, WritesTheTextAndOneLineFeed) {
    EXPECT_EQ(writeThroughPipe("unlock animation started"), "unlock animation started\n");
    EXPECT_EQ(writeThroughPipe(""), "\n");
    EXPECT_EQ(writeThroughPipe("media: caf\xC3\xA9"), "media: caf\xC3\xA9\n");
}

// Exit code 3 means no pipe could be made, 4 that a SIGPIPE was left pending.
TEST(TraceLine, AReaderThatWentAwayDoesNotStopTheProgram) {
    // With the default SIGPIPE action a write to a pipe without reader kills the process.
    EXPECT_EXIT(
        {
            signal(SIGPIPE, SIG_DFL);
            int fds[2];
            if (pipe(fds) != 0)
                _exit(3);
            close(fds[0]);
            writeTraceLine("nobody listens", fds[1]);
            writeTraceLine("nobody listens", -1);
            sigset_t pending;
            sigpending(&pending);
            _exit(sigismember(&pending, SIGPIPE) ? 4 : 0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace

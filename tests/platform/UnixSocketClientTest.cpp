/*
 * Connects to Unix sockets served by child processes and checks that a connection is made only
 * when the process at the other end runs as this user. ChildListener binds the socket in the
 * parent and listens in the child, so the file's owner and the peer's user can differ. Tests must
 * see listening() return true before they connect. The remaining case covers paths with no
 * listener or too long for an address.
 */
#include "platform/posix/UnixSocketClient.h"

#include "tests/support/TemporaryDirectory.h"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using platform::posix::connectToOwnUnixSocket;
using platform::posix::unixSocketAddress;

// A listener in a child process, running as the given user (as ourselves when none): the
// peer's credentials are taken when it starts listening.
class ChildListener {
public:
    // The group is changed before the user, because a process that has given up root may no longer
    // change its group. The user's number serves for both.
    ChildListener(const std::string& path, std::optional<uid_t> user) {
        const auto address = unixSocketAddress(path);
        const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)),
                  0);
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        child_ = ::fork();
        if (child_ == 0) {
            // Only system calls from here on: this is a copy of a threaded process.
            if (user && (::setgid(*user) != 0 || ::setuid(*user) != 0))
                ::_exit(2);
            // The byte goes out only after listen has succeeded, so a parent that has read it can
            // connect without retrying.
            if (::listen(listener, 4) != 0 || ::write(ready[1], "r", 1) != 1)
                ::_exit(3);
            // Nothing calls accept: the kernel completes connections into the queue of four, which
            // is enough for these tests.
            for (;;)
                ::pause();
        }
        ::close(listener);
        ::close(ready[1]);
        char byte = 0;
        // Blocks until the byte comes or the child exits. The parent's own write end is closed by
        // then, so a child that failed gives end of file and listening_ becomes false.
        listening_ = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    // The child pauses forever, so it is killed, then reaped to leave no zombie.
    ~ChildListener() {
        ::kill(child_, SIGKILL);
        ::waitpid(child_, nullptr, 0);
    }
    // A copy would kill and reap the same child twice.
    ChildListener(const ChildListener&) = delete;
    ChildListener& operator=(const ChildListener&) = delete;

    bool listening() const { return listening_; }
    pid_t pid() const { return child_; }

private:
    pid_t child_ = -1;
    bool listening_ = false;
};

TEST(UnixSocketClient, ConnectsToAListenerOfThisUserAndTellsItsProcess) {
    testing_support::TemporaryDirectory folder;
    const auto path = folder.file("own.sock");
    ChildListener listener(path, std::nullopt);
    ASSERT_TRUE(listener.listening());
    for (const bool nonBlocking : {false, true}) {
        pid_t peer = 0;
        const auto fd = connectToOwnUnixSocket(
            path, {.nonBlocking = nonBlocking, .timeout = timeval{1, 0}}, &peer);
        ASSERT_TRUE(fd) << nonBlocking;
        EXPECT_EQ(peer, listener.pid());
        // The descriptor's flag must match the option in both directions.
        EXPECT_EQ((::fcntl(fd.get(), F_GETFL) & O_NONBLOCK) != 0, nonBlocking);
    }
}

// The socket file may be ours while another user's process serves it: only the peer's
// credentials tell.
TEST(UnixSocketClient, RefusesAListenerOfAnotherUser) {
    // Only root can switch the child to another user.
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to listen as another user";
    const passwd* peerUser = ::getpwnam("noctavel-peer");
    if (!peerUser)
        GTEST_SKIP() << "the user noctavel-peer is missing";
    testing_support::TemporaryDirectory folder;
    const auto path = folder.file("other.sock");
    ChildListener listener(path, peerUser->pw_uid);
    ASSERT_TRUE(listener.listening());
    pid_t peer = 0;
    EXPECT_FALSE(connectToOwnUnixSocket(path, {}, &peer));
    // A refused peer's process id is not handed out.
    EXPECT_EQ(peer, 0);
}

TEST(UnixSocketClient, NothingListeningOrAPathTooLongForAnAddressIsNoConnection) {
    testing_support::TemporaryDirectory folder;
    EXPECT_FALSE(connectToOwnUnixSocket(folder.file("absent.sock"), {}));
    // Five characters of "/tmp/" plus as many x as sun_path has bytes: with Linux's 108 that makes
    // 113, too long even without a terminating null.
    const std::string tooLong = "/tmp/" + std::string(sizeof(sockaddr_un::sun_path), 'x');
    EXPECT_FALSE(unixSocketAddress(tooLong));
    EXPECT_FALSE(connectToOwnUnixSocket(tooLong, {}));
}

} // namespace

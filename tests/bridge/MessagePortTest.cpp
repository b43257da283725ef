/*
 * Runs a Unix-socket message port listener and its clients against each other inside one process,
 * on a socket in a directory the tests control. Well-behaved traffic goes through createLocal,
 * createRemote and sendRequest. Raw sockets send what a proper client would not: cut-off frames,
 * excessive lengths, or nothing at all. Tests that need a foreign user fork a child which gives up
 * root, and are skipped when not run as root. The listener calls its handler while the test thread
 * goes on, so state shared with a handler is atomic and declared before the port that uses it.
 */
#include "platform/fake/FakeMessagePorts.h"
#include "platform/linux/UnixMessagePort.h"
#include "tests/bridge/BridgeFixtures.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

using namespace bridge_test;
using platform::linux_impl::UnixMessagePorts;

namespace {

// Serves as both time limits of a request where an answer or a refusal should come quickly; tests
// under load pass seconds instead.
const platform::Seconds shortWait(0.3);

// The reply carries both the id and the body, so an answer to another request shows up as a
// mismatch: id 7 with "x" gives "7:x". The counter is held by pointer and must outlive the port
// that owns the handler.
platform::PortHandler echo(std::atomic<int>* calls = nullptr) {
    return [calls](std::int32_t id, std::string_view body) -> std::optional<std::string> {
        if (calls)
            ++*calls;
        return std::to_string(id) + ":" + std::string(body);
    };
}

// A raw client socket on the port, for speaking out of turn.
int rawConnect(const std::filesystem::path& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and at most size - 1 bytes are copied, so the path stays
    // terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        // Callers test for -1; any other result is theirs to close.
        return -1;
    }
    return fd;
}

// Whether the listener hangs up on the raw connection within the time given (a close with
// our bytes still unread arrives as a reset).
bool hungUpWithin(int fd, int milliseconds) {
    pollfd entry{fd, POLLIN, 0};
    // No event in time means the connection is still open. A timeout of 0 looks at the present
    // state without waiting.
    if (::poll(&entry, 1, milliseconds) <= 0)
        return false;
    char byte;
    // Reading tells a hang-up from data, since poll reports both: 0 bytes is an orderly end, while
    // a byte received means the peer is still talking and counts as not hung up.
    ssize_t got = ::recv(fd, &byte, 1, 0);
    return got == 0 || (got < 0 && errno == ECONNRESET);
}

// Connects, trying again while the listener's backlog is full (connecting does not wait),
// for at most five seconds.
std::unique_ptr<platform::RemotePort> connectPatiently(UnixMessagePorts& ports,
                                                       const std::string& name) {
    // The deadline is checked after a failed attempt, so at least one attempt is made. A null
    // result for any other cause is retried too and costs the full five seconds.
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        if (auto remote = ports.createRemote(name))
            return remote;
        if (std::chrono::steady_clock::now() > giveUp)
            return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Members are built in this order and destroyed in reverse, so the runtime directory is there
// before the ports object and outlasts it. Ports made inside a test are locals and go before
// either.
class UnixMessagePortTest : public ::testing::Test {
protected:
    std::filesystem::path socketPath() const { return runtime.portDirectory() / name; }

    RuntimeDirectory runtime;
    UnixMessagePorts ports;
    const std::string name = "local.noctavel.test.port";
};

TEST_F(UnixMessagePortTest, RequestsAndRepliesTravelOneConnectionInTurn) {
    auto local = ports.createLocal(name, echo());
    ASSERT_TRUE(local);
    auto remote = ports.createRemote(name);
    ASSERT_TRUE(remote);
    EXPECT_TRUE(remote->isValid());
    EXPECT_EQ(remote->sendRequest(1, "{\"a\":1}", shortWait, shortWait), "1:{\"a\":1}");
    EXPECT_EQ(remote->sendRequest(-5, "", shortWait, shortWait), "-5:");
    // The echo adds "7:", two bytes, so this body makes a reply of exactly maxMessageBytes: the
    // largest size must still pass.
    std::string big(UnixMessagePorts::maxMessageBytes - 2, 'x');
    EXPECT_EQ(remote->sendRequest(7, big, shortWait, shortWait), "7:" + big);
    EXPECT_TRUE(remote->isValid());

    struct stat info {};
    // lstat looks at the entry itself, so a link could not pass for the directory. Masking with
    // 0777 leaves the permission bits: full access for the owner, none for the rest.
    ASSERT_EQ(::lstat(runtime.portDirectory().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(UnixMessagePortTest, SecondListenerStaysSilentUntilTheNameIsFree) {
    std::atomic<int> firstCalls = 0;
    auto first = ports.createLocal(name, echo(&firstCalls));
    ASSERT_TRUE(first);
    // A name in use yields null, and the attempt must not disturb the first listener. The count
    // below proves that the first handler still gets the request.
    EXPECT_FALSE(ports.createLocal(name, echo()));
    auto remote = ports.createRemote(name);
    ASSERT_TRUE(remote);
    EXPECT_TRUE(remote->sendRequest(1, "x", shortWait, shortWait));
    EXPECT_EQ(firstCalls, 1);

    // Destroying the listener has to remove the socket file, end the open connection and free the
    // name. The checks below take these one by one; isValid must notice the hang-up before another
    // request is tried.
    first.reset();
    EXPECT_FALSE(std::filesystem::exists(socketPath()));
    EXPECT_FALSE(remote->isValid());
    EXPECT_FALSE(remote->sendRequest(1, "x", shortWait, shortWait));
    EXPECT_FALSE(ports.createRemote(name));
    EXPECT_TRUE(ports.createLocal(name, echo()));
}

TEST_F(UnixMessagePortTest, SocketLeftByADeadListenerIsReplaced) {
    // Called for its effect: it creates the port directory, without which the bind below would
    // have nowhere to put the socket file.
    ASSERT_TRUE(UnixMessagePorts::socketPath(name, true));
    // A listener that died: its socket file stays, nobody accepts on it.
    int dead = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath().c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(dead, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(dead);
    ASSERT_TRUE(std::filesystem::exists(socketPath()));
    // The file exists but connecting to it is refused, so a client must get null and not a port
    // that looks usable.
    EXPECT_FALSE(ports.createRemote(name));

    // Here createLocal has to take over the path, while it must refuse when a live listener holds
    // it. The existence of the file alone therefore cannot decide.
    auto local = ports.createLocal(name, echo());
    ASSERT_TRUE(local);
    auto remote = ports.createRemote(name);
    ASSERT_TRUE(remote);
    EXPECT_EQ(remote->sendRequest(1, "x", shortWait, shortWait), "1:x");
}

TEST_F(UnixMessagePortTest, UnsafeOrMissingDirectoriesAreRefused) {
    // The lambdas capture nothing, so they convert to plain function pointers; the directory comes
    // in as an argument that hides the fixture's member of the same name.
    struct Case {
        const char* what;
        void (*prepare)(const std::filesystem::path& runtime);
    };
    const Case cases[] = {
        {"open to the group and others",
         [](const std::filesystem::path& runtime) {
             // The mode is set separately because the process umask would otherwise alter it.
             std::filesystem::create_directory(runtime / "noctavel");
             ::chmod((runtime / "noctavel").c_str(), 0755);
         }},
        {"readable by others",
         [](const std::filesystem::path& runtime) {
             // 0704 gives others read permission alone, so a check limited to write bits or to the
             // group would miss it.
             std::filesystem::create_directory(runtime / "noctavel");
             ::chmod((runtime / "noctavel").c_str(), 0704);
         }},
        {"a link to a private directory",
         [](const std::filesystem::path& runtime) {
             std::filesystem::create_directory(runtime / "elsewhere");
             ::chmod((runtime / "elsewhere").c_str(), 0700);
             // The target is a private 0700 directory, so following the link would find nothing
             // wrong; the link itself must be the reason for refusal.
             std::filesystem::create_directory_symlink(runtime / "elsewhere", runtime / "noctavel");
         }},
        {"a plain file",
         [](const std::filesystem::path& runtime) { writeFile(runtime / "noctavel", "x"); }},
    };
    for (const auto& c : cases) {
        // Each case gets its own directory, so nothing prepared earlier can cause the refusal. The
        // fixture's ports object is reused, which means the location is looked up on each call.
        RuntimeDirectory fresh;
        c.prepare(fresh.path());
        EXPECT_FALSE(UnixMessagePorts::socketPath(name, true)) << c.what;
        EXPECT_FALSE(ports.createLocal(name, echo())) << c.what;
        EXPECT_FALSE(ports.createRemote(name)) << c.what;
    }
}

TEST_F(UnixMessagePortTest, RuntimeDirectoryMustBeSetAbsoluteAndShort) {
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_FALSE(ports.createLocal(name, echo()));
    ::setenv("XDG_RUNTIME_DIR", "relative/run", 1);
    EXPECT_FALSE(ports.createLocal(name, echo()));
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    // On Linux a socket address holds 108 bytes of path, so a name of 120 characters cannot fit.
    // It must be refused, since a shortened path would name another socket.
    EXPECT_FALSE(ports.createLocal(std::string(120, 'n'), echo())) << "does not fit an address";
    // The name becomes part of a path, and ".." with a slash would lead out of the port directory.
    EXPECT_FALSE(ports.createLocal("../escape", echo()));
    // Success with the same settings shows that the two refusals above came from the names.
    EXPECT_TRUE(ports.createLocal(name, echo()));
}

TEST_F(UnixMessagePortTest, DirectoryOfAnotherOwnerIsRefused) {
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to hand the directory to another user";
    // The directory has the right kind and mode, which leaves the owner as the one thing wrong
    // with it.
    std::filesystem::create_directory(runtime.portDirectory());
    ::chmod(runtime.portDirectory().c_str(), 0700);
    ASSERT_EQ(::chown(runtime.portDirectory().c_str(), 65534, 65534), 0);
    EXPECT_FALSE(ports.createLocal(name, echo()));
    EXPECT_FALSE(ports.createRemote(name));
}

TEST_F(UnixMessagePortTest, UnansweredOrFailingRequestsEndTheConnection) {
    // One listener serves all three outcomes, chosen by id: 2 gives no answer, 3 throws, anything
    // else is answered. The exception must be contained by the port, as the last request needs the
    // listener alive.
    auto local = ports.createLocal(
        name, [](std::int32_t id, std::string_view) -> std::optional<std::string> {
            if (id == 2)
                return std::nullopt;
            if (id == 3)
                throw std::runtime_error("handler failed");
            return "ok";
        });
    ASSERT_TRUE(local);
    // Each failure ends its connection, so each id needs a new one.
    for (std::int32_t id : {2, 3}) {
        auto remote = ports.createRemote(name);
        ASSERT_TRUE(remote);
        EXPECT_FALSE(remote->sendRequest(id, "x", shortWait, shortWait)) << id;
        EXPECT_FALSE(remote->isValid()) << id;
        // Id 1 would be answered "ok" on an open connection, so a failure here shows that the port
        // does not reconnect by itself.
        EXPECT_FALSE(remote->sendRequest(1, "x", shortWait, shortWait)) << "stays closed";
    }
    auto remote = ports.createRemote(name);
    EXPECT_EQ(remote->sendRequest(1, "x", shortWait, shortWait), "ok") << "the listener lives on";
}

TEST_F(UnixMessagePortTest, SlowReplyTimesOutAndIsNeverTakenForTheNextOne) {
    // The slow request is answered only once the client has given up on it.
    std::atomic<bool> clientGaveUp = false;
    auto local = ports.createLocal(
        name, [&](std::int32_t id, std::string_view) -> std::optional<std::string> {
            // The ten-second cap lets the handler finish even if the test returns early and never
            // sets the flag; otherwise destroying the listener could hang.
            auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (id == 9 && !clientGaveUp && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return std::to_string(id);
        });
    ASSERT_TRUE(local);
    auto remote = ports.createRemote(name);
    ASSERT_TRUE(remote);
    // The second limit, 0.05 s, runs out while the handler is still held back.
    EXPECT_FALSE(remote->sendRequest(9, "slow", platform::Seconds(0.3), platform::Seconds(0.05)));
    clientGaveUp = true;
    // Giving up must close the connection. Were it kept, the late "9" would be read as the reply
    // to request 1.
    EXPECT_FALSE(remote->isValid());
    EXPECT_FALSE(remote->sendRequest(1, "x", shortWait, shortWait));
    auto fresh = ports.createRemote(name);
    ASSERT_TRUE(fresh);
    // The limits are wide because the slow handler may still be finishing; 15 s lies above its 10
    // s cap.
    EXPECT_EQ(fresh->sendRequest(1, "x", platform::Seconds(5), platform::Seconds(15)), "1");
}

TEST_F(UnixMessagePortTest, FramesBreakingTheLimitsAreCutOff) {
    std::atomic<int> calls = 0;
    auto local = ports.createLocal(name, echo(&calls));
    ASSERT_TRUE(local);
    auto remote = ports.createRemote(name);
    std::string tooBig(UnixMessagePorts::maxMessageBytes + 1, 'x');
    // A body one byte over the limit must fail for the sender too; the zero count below shows that
    // it never reached the handler.
    EXPECT_FALSE(remote->sendRequest(1, tooBig, shortWait, shortWait));

    int oversized = rawConnect(socketPath());
    ASSERT_GE(oversized, 0);
    // An id and a length of four bytes each, with no body. The listener must refuse on the
    // announced length alone, before waiting for the data or making room for it.
    std::string frame = header(1) + header(UnixMessagePorts::maxMessageBytes + 1);
    ASSERT_EQ(::send(oversized, frame.data(), frame.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(frame.size()));
    EXPECT_TRUE(hungUpWithin(oversized, 1000));
    ::close(oversized);

    // A request that never completes is dropped after its time.
    int stalled = rawConnect(socketPath());
    ASSERT_GE(stalled, 0);
    // Three bytes do not even fill the four-byte id, so the listener is left waiting in the middle
    // of a header.
    ASSERT_EQ(::send(stalled, "abc", 3, MSG_NOSIGNAL), 3);
    auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(hungUpWithin(stalled, 3000));
    // The lower bound matters as well: a sender that is merely slow must be given its time before
    // being cut off.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(900));
    ::close(stalled);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(ports.createRemote(name)->sendRequest(1, "x", shortWait, shortWait), "1:x");
}

TEST_F(UnixMessagePortTest, IdleConnectionsGiveWayToNewcomers) {
    auto local = ports.createLocal(name, echo());
    ASSERT_TRUE(local);
    // Clients that connect and never send, as many as there are places.
    std::vector<int> idle;
    // Connections are opened in order, so idle[0] has been idle longest and should be the first to
    // go.
    for (std::size_t i = 0; i < UnixMessagePorts::maxConnections; ++i) {
        idle.push_back(rawConnect(socketPath()));
        ASSERT_GE(idle.back(), 0);
    }
    // Each newcomer is served; the longest idle connection makes room, never a busy one.
    std::vector<std::unique_ptr<platform::RemotePort>> hosts;
    for (std::size_t round = 0; round < 3; ++round) {
        // Making room takes the listener a moment, so a first attempt may find the backlog full.
        hosts.push_back(connectPatiently(ports, name));
        ASSERT_TRUE(hosts.back()) << round;
        EXPECT_EQ(hosts.back()->sendRequest(1, "x", platform::Seconds(5), platform::Seconds(5)),
                  "1:x")
            << round;
        // Round 0 must close idle[0], round 1 idle[1] and round 2 idle[2]; the order of eviction
        // is checked, not just that some place was freed.
        EXPECT_TRUE(hungUpWithin(idle[round], 5000)) << round;
    }
    // Connections that have been served must have survived the later newcomers.
    for (auto& host : hosts)
        EXPECT_EQ(host->sendRequest(2, "y", platform::Seconds(5), platform::Seconds(5)), "2:y");
    // Three newcomers cost three places, so the youngest idle connection must still be open.
    EXPECT_FALSE(hungUpWithin(idle.back(), 0));
    for (int fd : idle)
        ::close(fd);
}

// Forty local processes each start a request with one byte and start again just before the
// request's time runs out, more than there are places: the host, on its open connection and on
// fresh ones, is answered every time all the same.
TEST_F(UnixMessagePortTest, SlowPartialSendersNeverLockTheHostOut) {
    auto local = ports.createLocal(name, echo());
    ASSERT_TRUE(local);
    auto host = connectPatiently(ports, name);
    ASSERT_TRUE(host);
    // The host's connection is in use before the flood begins, so the loop below tests a kept
    // connection as well as new ones.
    ASSERT_EQ(host->sendRequest(1, "x", platform::Seconds(5), platform::Seconds(5)), "1:x");

    std::atomic<bool> stop = false;
    std::thread senders([&] {
        std::vector<int> slow(40, -1);
        // Takes the slot by reference, so the new descriptor replaces the closed one. A failed
        // connect leaves -1, and the slot is tried again on the next pass.
        const auto renew = [&](int& fd) {
            if (fd >= 0)
                ::close(fd);
            fd = rawConnect(socketPath());
            if (fd >= 0)
                ::send(fd, "a", 1, MSG_NOSIGNAL);
        };
        while (!stop) {
            for (int& fd : slow) {
                renew(fd);
                // 900,000 / 40 is 22,500 microseconds per slot, so a pass takes about 0.9 s and
                // each connection is replaced at about that age. The 1.5 s wait below thus covers
                // more than one pass.
                std::this_thread::sleep_for(std::chrono::microseconds(900'000 / 40));
                if (stop)
                    break;
            }
        }
        for (int fd : slow)
            if (fd >= 0)
                ::close(fd);
    });
    // Let the senders fill every place first.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // Successes are counted and judged after the join: an ASSERT returning from inside the loop
    // would destroy a running std::thread, which ends the process.
    int answered = 0;
    const int rounds = 10;
    for (int round = 0; round < rounds; ++round) {
        if (host->sendRequest(2, "y", platform::Seconds(5), platform::Seconds(5)) == "2:y")
            ++answered;
        // A single attempt, without connectPatiently: the host must get in at once despite the
        // crowd.
        auto fresh = ports.createRemote(name);
        if (fresh &&
            fresh->sendRequest(3, "z", platform::Seconds(5), platform::Seconds(5)) == "3:z")
            ++answered;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    // Must come before the join, since the sender loop ends on this flag alone.
    stop = true;
    senders.join();
    EXPECT_EQ(answered, 2 * rounds);
}

TEST_F(UnixMessagePortTest, ListenerStopsPromptlyWithClientsConnected) {
    auto local = ports.createLocal(name, echo());
    ASSERT_TRUE(local);
    int idle = rawConnect(socketPath());
    ASSERT_GE(idle, 0);
    // Two bytes leave a request half read, so stopping has to interrupt a connection that is
    // waiting for more.
    ASSERT_EQ(::send(idle, "ab", 2, MSG_NOSIGNAL), 2);
    auto started = std::chrono::steady_clock::now();
    local.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_TRUE(hungUpWithin(idle, 5000));
    ::close(idle);
}

// Runs `body` in a child process that has become user 65534; returns its exit status.
template <typename Body> int asNobody(Body body) {
    // The child has just the forking thread, so the listener keeps running in the parent alone. It
    // leaves through _exit, which skips the destructors and exit handlers that would clean up the
    // parent's files.
    pid_t child = ::fork();
    if (child == 0) {
        // The group goes first, because after setuid the process may no longer change it. Status
        // 99 means the switch failed, and 98 below that the child did not exit normally.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(99);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

TEST_F(UnixMessagePortTest, ListenerHangsUpOnAnotherUser) {
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to run a client as another user";
    std::atomic<int> calls = 0;
    auto local = ports.createLocal(name, echo(&calls));
    ASSERT_TRUE(local);
    // Open the way in, so only the credential check stands between the other user and us.
    ::chmod(runtime.path().c_str(), 0755);
    ::chmod(runtime.portDirectory().c_str(), 0755);
    ::chmod(socketPath().c_str(), 0777);
    // Prepared before forking: the child only makes system calls.
    const auto path = socketPath();
    // Id 1, length 1 and one byte of body: 4 + 4 + 1 = 9 bytes, a complete and valid request. The
    // sender's user is then the one reason to refuse it.
    const std::string frame = header(1) + header(1) + "x";
    int status = asNobody([&] {
        int fd = rawConnect(path);
        if (fd < 0)
            return 2; // could not even connect
        // MSG_NOSIGNAL turns writing to a closed connection into an error; otherwise SIGPIPE would
        // kill the child and hide the result.
        if (::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) != 9)
            return 0; // hung up already
        return hungUpWithin(fd, 2000) ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(calls, 0);
}

TEST_F(UnixMessagePortTest, ClientRefusesAListenerOfAnotherUser) {
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to run a listener as another user";
    auto path = UnixMessagePorts::socketPath(name, true);
    ASSERT_TRUE(path);
    // The parent binds the socket while still root, so the file and its directory look right to
    // the client; the child then listens on the inherited descriptor as the other user.
    int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path->c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // The pipe holds the parent back until the child is listening. Without it a refused connection
    // would also give null, and the test would pass for the wrong reason.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // A reply is a length and a body without an id: here 2, then two bytes. A client that failed
    // to check the user would accept it.
    const std::string reply = header(2) + "{}"; // prepared before forking
    pid_t child = ::fork();
    if (child == 0) {
        // The listening credentials are taken at listen(): those of user 65534.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0 || ::listen(listener, 4) != 0)
            ::_exit(99);
        (void)!::write(ready[1], "r", 1);
        int client = ::accept(listener, nullptr, nullptr);
        // Answer like a real port would if asked.
        char request[64];
        (void)!::recv(client, request, sizeof(request), 0);
        (void)!::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
        ::_exit(0);
    }
    char byte;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    auto remote = ports.createRemote(name);
    EXPECT_FALSE(remote);
    if (remote)
        EXPECT_FALSE(remote->sendRequest(1, "x", shortWait, shortWait));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(listener);
    ::close(ready[0]);
    ::close(ready[1]);
}

// Holds the in-memory ports to the rules the socket tests set: null without a listener, one
// listener per name, and a remote that turns invalid once its listener is gone.
TEST(FakeMessagePorts, PairBehavesLikeRealPorts) {
    platform::fake::FakeMessagePorts ports;
    EXPECT_FALSE(ports.createRemote("p"));
    auto local = ports.createLocal("p", echo());
    ASSERT_TRUE(local);
    EXPECT_FALSE(ports.createLocal("p", echo()));
    auto remote = ports.createRemote("p");
    ASSERT_TRUE(remote);
    EXPECT_EQ(remote->sendRequest(3, "x", shortWait, shortWait), "3:x");
    EXPECT_EQ(ports.requests(), 1);
    local.reset();
    EXPECT_FALSE(remote->isValid());
    EXPECT_FALSE(remote->sendRequest(3, "x", shortWait, shortWait));
    EXPECT_FALSE(ports.isListening("p"));
}

} // namespace

// The real NoctavelChrome binary, run as a child over pipes, against a ChromeMedia listening on
// a real socket in a private runtime directory.
#include "bridge/ChromeMedia.h"
#include "platform/fake/FakePlatform.h"
#include "platform/linux/UnixMessagePort.h"
#include "tests/bridge/BridgeFixtures.h"

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

using namespace bridge_test;
using nlohmann::json;

namespace {

const std::string developmentOrigin(ChromeWire::developmentOrigin);

// One run of the host: its standard input and output are pipes held by the test, unless a
// file descriptor is given for the input.
class HostProcess {
public:
    // Starts the program named by the first argument. The arguments are taken by value because
    // posix_spawn wants pointers to writable text. A descriptor passed as input stays the caller's
    // to close, and write cannot be used then, since toHost_ remains -1.
    explicit HostProcess(std::vector<std::string> arguments, int input = -1) {
        int in[2] = {-1, -1};
        int out[2];
        if (input < 0) {
            // Close-on-exec keeps the child from inheriting the test's ends. If it held the write
            // end of its own input, it would never see the end of that input. The copies made by
            // dup2 below do not carry the flag and so survive.
            EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
            input = in[0];
        }
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        EXPECT_EQ(::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // The parent gives up the child's ends. If it kept the write end of the output, reading
        // until the end in remainingOutput would block even after the host had exited.
        if (in[0] >= 0) {
            ::close(in[0]);
            toHost_ = in[1];
        }
        ::close(out[1]);
        fromHost_ = out[0];
    }

    ~HostProcess() {
        closeInput();
        if (fromHost_ >= 0)
            ::close(fromHost_);
        // Once status_ is set the process has been reaped and its number may belong to another
        // one, so it must not be signalled.
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    // A failed assertion leaves this function but not the calling test.
    void write(const std::string& bytes) {
        ASSERT_EQ(::write(toHost_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // Writes the bytes in pieces with pauses, so the host sees several partial reads.
    void writeInPieces(const std::string& bytes, std::initializer_list<std::size_t> cuts) {
        // The cuts are offsets from the start of the text, in rising order. With 1, 4, 10 and 40
        // the pieces are bytes 0, 1 to 3, 4 to 9, 10 to 39 and the rest, which splits the
        // four-byte header as well as the body.
        std::size_t at = 0;
        for (std::size_t cut : cuts) {
            write(bytes.substr(at, cut - at));
            at = cut;
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
        write(bytes.substr(at));
    }

    // The host sees the end of its input. Setting -1 makes a second call harmless, and the
    // destructor does make one.
    void closeInput() {
        if (toHost_ >= 0)
            ::close(toHost_);
        toHost_ = -1;
    }

    // With the reading end gone, the host's next write to its output fails.
    void closeOutput() {
        ::close(fromHost_);
        fromHost_ = -1;
    }

    // The next frame's body, or nothing when none arrives within the time.
    std::optional<std::string> readFrame(int milliseconds = 3000) {
        // A frame is a four-byte length in the machine's byte order followed by that many bytes.
        // The two reads have a time limit of their own, so a call may take up to twice the given
        // time.
        auto head = readExactly(4, milliseconds);
        if (!head)
            return std::nullopt;
        std::uint32_t length;
        std::memcpy(&length, head->data(), 4);
        return readExactly(length, milliseconds);
    }

    json readReply() {
        auto body = readFrame();
        EXPECT_TRUE(body);
        // Without a frame this gives a null value, on which contains() is false, so a polling
        // caller can simply go on.
        return body ? json::parse(*body) : json();
    }

    // Waits for the exit; its status, or -1 when it did not exit in time or was killed.
    int exitStatus(int milliseconds = 5000) {
        auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        // Polls, because waitpid has no time limit. The result is kept since a process can be
        // reaped just once; later calls return the stored status. After a timeout status_ stays
        // empty, which leaves the killing to the destructor.
        while (!status_) {
            int status = 0;
            pid_t done = ::waitpid(pid_, &status, WNOHANG);
            if (done == pid_)
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            else if (std::chrono::steady_clock::now() > giveUp)
                return -1;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return *status_;
    }

    // Everything left on the host's output once it has exited.
    std::string remainingOutput() {
        // While the host is alive its output has no end, and the loop below would block.
        if (!status_)
            return "(still running)";
        std::string all;
        char buffer[4096];
        ssize_t count;
        while ((count = ::read(fromHost_, buffer, sizeof(buffer))) > 0)
            all.append(buffer, static_cast<std::size_t>(count));
        return all;
    }

private:
    std::optional<std::string> readExactly(std::size_t count, int milliseconds) {
        std::string data;
        // One deadline covers the whole count, so a host that sends a byte now and then cannot
        // stretch the wait.
        auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (data.size() < count) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                giveUp - std::chrono::steady_clock::now());
            pollfd entry{fromHost_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0)
                return std::nullopt;
            char buffer[4096];
            // Asks for no more than is still missing, so bytes of the next frame stay in the pipe.
            // For a "{}" reply that is 4 bytes and then 2. Poll also wakes when the host closes
            // its output; the read then gives 0 and ends the wait.
            ssize_t got = ::read(fromHost_, buffer, std::min(sizeof(buffer), count - data.size()));
            if (got <= 0)
                return std::nullopt;
            data.append(buffer, static_cast<std::size_t>(got));
        }
        return data;
    }

    pid_t pid_ = -1;
    int toHost_ = -1;
    int fromHost_ = -1;
    // Empty until the process has been reaped.
    std::optional<int> status_;
};

class HostProgramTest : public ::testing::Test {
protected:
    // Keeps the fake services except for the message ports, which must be real because the host is
    // a separate process and cannot reach a fake in this one.
    HostProgramTest() {
        auto set = platform.fakeServices();
        set.messagePorts = &ports;
        platform::install(set); // FakePlatform restores the previous set at the end
    }

    std::unique_ptr<HostProcess> startHost(std::string origin = developmentOrigin,
                                           std::string program = NOCTAVEL_HOST_EXECUTABLE) {
        // The origin is the first argument, which is where Chrome puts it when it starts a native
        // messaging host.
        return std::make_unique<HostProcess>(std::vector<std::string>{program, origin});
    }

    // Passing no state leaves the key out, which is how a session reports that it has nothing
    // playing.
    static std::string request(int session, std::optional<json> state = stateJSON()) {
        json body = {{"session", uuidText(session)}};
        if (state)
            body["state"] = *state;
        return body.dump();
    }

    // A request body padded with spaces to exactly `size` bytes.
    static std::string requestOfSize(int session, std::size_t size) {
        std::string body = request(session);
        // Spaces before the closing brace are legal JSON, so only the size changes: a body of 300
        // bytes gets 16,084 of them to reach 16,384. The size must not be below the body's own, or
        // the unsigned subtraction wraps around.
        body.insert(body.size() - 1, size - body.size(), ' ');
        return body;
    }

    RuntimeDirectory runtime;
    platform::fake::FakePlatform platform;
    platform::linux_impl::UnixMessagePorts ports;
    // Declared last and so released first, while the ports and the runtime directory still exist.
    std::shared_ptr<ChromeMedia> media = std::make_shared<ChromeMedia>();
};

TEST_F(HostProgramTest, RelaysFramesArrivingInPieces) {
    media->start();
    ASSERT_TRUE(media->listening());
    auto host = startHost();
    std::string first = frame(request(1, stateJSON(1, "aaaaaaaaaaa")));
    host->writeInPieces(first, {1, 4, 10, 40});
    EXPECT_EQ(host->readFrame(), "{}");
    ASSERT_TRUE(media->read());
    // The identity joins session, tab and video id, so the same video in another tab is a
    // different item.
    EXPECT_EQ(media->read()->identity, "youtube:" + uuidText(1) + ":1:aaaaaaaaaaa");

    // Two frames in one write, the second one's header split from its body.
    std::string second = frame(request(2, stateJSON(2, "bbbbbbbbbbb", false)));
    std::string third = frame(request(1, std::nullopt));
    // The cut lies two bytes into the third frame's header, so the first write holds one complete
    // frame and half a header. The host must answer the former and keep the latter for its next
    // read.
    host->writeInPieces(second + third, {second.size() + 2});
    EXPECT_EQ(host->readFrame(), "{}");
    EXPECT_EQ(host->readFrame(), "{}");
    // Session 1 has just reported without a state, which leaves the paused video of session 2 as
    // the current item.
    EXPECT_EQ(media->read()->identity, "youtube:" + uuidText(2) + ":2:bbbbbbbbbbb");

    host->closeInput();
    EXPECT_EQ(host->exitStatus(), 0);
    EXPECT_EQ(host->remainingOutput(), "");
}

TEST_F(HostProgramTest, FramesOutsideTheLimitsEndTheHostSilently) {
    media->start();
    struct Case {
        const char* what;
        std::string input;
        // False where the host has to leave of its own accord; with the input closed, the end of
        // input could be the cause instead. The relayed frame needs it true, because the host
        // would otherwise wait for another one.
        bool closeInput;
        std::size_t replies;
    };
    // The limit of 16,384 applies to the body without its header. Whatever came before a refused
    // header has still been answered, as the case with one reply shows.
    const Case cases[] = {
        {"16384 bytes are relayed", frame(requestOfSize(1, 16384)), true, 1},
        {"16385 bytes are refused", frame(requestOfSize(1, 16385)), false, 0},
        {"a length beyond any body", header(0xFFFFFFFFu), false, 0},
        {"zero length", header(0), false, 0},
        {"a good frame, then zero length", frame(request(1)) + header(0), false, 1},
        {"end of input after 2 header bytes", header(20).substr(0, 2), true, 0},
        {"end of input within the body", header(20) + "{\"session\"", true, 0},
    };
    for (const auto& c : cases) {
        auto host = startHost();
        host->write(c.input);
        if (c.closeInput)
            host->closeInput();
        EXPECT_EQ(host->exitStatus(), 0) << c.what;
        // An exact comparison, so a message about the refusal on standard output would fail it;
        // the browser would take such text for a frame.
        std::string expected;
        for (std::size_t i = 0; i < c.replies; ++i)
            expected += frame("{}");
        EXPECT_EQ(host->remainingOutput(), expected) << c.what;
    }
}

TEST_F(HostProgramTest, WrongOriginExitsBeforeReadingAnything) {
    TemporaryDirectory directory;
    auto inputPath = directory.path() / "input";
    writeFile(inputPath, frame(request(1)));
    // The origin must match exactly. The list has it missing, one character short, one slash too
    // long, belonging to another extension, and empty.
    const std::vector<std::vector<std::string>> arguments = {
        {NOCTAVEL_HOST_EXECUTABLE},
        {NOCTAVEL_HOST_EXECUTABLE, developmentOrigin.substr(0, developmentOrigin.size() - 1)},
        {NOCTAVEL_HOST_EXECUTABLE, developmentOrigin + "/"},
        {NOCTAVEL_HOST_EXECUTABLE, "chrome-extension://abcdefghijklmnopabcdefghijklmnop/"},
        {NOCTAVEL_HOST_EXECUTABLE, ""},
    };
    for (const auto& argv : arguments) {
        // Opened again for each case, so the offset starts at 0.
        int input = ::open(inputPath.c_str(), O_RDONLY | O_CLOEXEC);
        HostProcess host(argv, input);
        std::string shown = argv.size() > 1 ? argv[1] : "no origin";
        EXPECT_EQ(host.exitStatus(), 1) << shown;
        // The host's standard input is a duplicate of this descriptor and shares its file offset.
        // A read in the child would have moved it here too, which a pipe could not show.
        EXPECT_EQ(::lseek(input, 0, SEEK_CUR), 0) << shown << ": nothing read";
        EXPECT_EQ(host.remainingOutput(), "") << shown;
        ::close(input);
    }
}

TEST_F(HostProgramTest, AnswersEmptyWhileTheApplicationIsAwayAndFindsItWhenItComes) {
    auto host = startHost();
    for (int i = 0; i < 2; ++i) {
        host->write(frame(request(1)));
        EXPECT_EQ(host->readFrame(), "{}");
    }
    // This object has not been started yet, so the two requests above cannot have reached it.
    EXPECT_FALSE(media->read());

    media->start();
    host->write(frame(request(1)));
    EXPECT_EQ(host->readFrame(), "{}");
    EXPECT_TRUE(media->read()) << "the first request after the start reaches it";

    // A restart: the old connection fails once into "{}", the next request finds the new port.
    media->stop();
    auto restarted = std::make_shared<ChromeMedia>();
    // Sent while nobody is listening. The host has to survive the broken connection and try again
    // for the next request.
    host->write(frame(request(2)));
    EXPECT_EQ(host->readFrame(), "{}");
    restarted->start();
    host->write(frame(request(3)));
    EXPECT_EQ(host->readFrame(), "{}");
    ASSERT_TRUE(restarted->read());
    // Tab 7 and this video id are what stateJSON supplies by default. Session 3 proves that the
    // new object received the latest request.
    EXPECT_EQ(restarted->read()->identity, "youtube:" + uuidText(3) + ":7:dQw4w9WgXcQ");
    host->closeInput();
    EXPECT_EQ(host->exitStatus(), 0);
}

TEST_F(HostProgramTest, FindsItsBundleWhenStartedThroughALinkOutsideIt) {
    media->start();
    TemporaryDirectory elsewhere;
    auto link = elsewhere.path() / "NoctavelChrome";
    // The host is started under the link's path, and there is no bundle around that directory.
    std::filesystem::create_symlink(NOCTAVEL_HOST_EXECUTABLE, link);
    auto host = startHost(developmentOrigin, link.string());
    host->write(frame(request(1)));
    EXPECT_EQ(host->readFrame(), "{}");
    EXPECT_TRUE(media->read());
    host->closeInput();
    EXPECT_EQ(host->exitStatus(), 0);
}

TEST_F(HostProgramTest, PublishedBundleAdmitsOnlyItsStoreExtension) {
    TemporaryDirectory bundle;
    const std::string store = "abcdefghijklmnopabcdefghijklmnop";
    std::filesystem::create_directories(bundle.path() / "Contents" / "Helpers");
    writeFile(bundle.path() / "Contents" / "Info.json",
              json{{"NoctavelChromeStoreID", store}}.dump());
    auto program = bundle.path() / "Contents" / "Helpers" / "NoctavelChrome";
    // A copy and not a link, because the host would follow a link back to the build's own bundle.
    std::filesystem::copy_file(NOCTAVEL_HOST_EXECUTABLE, program);

    auto refused = startHost(developmentOrigin, program.string());
    EXPECT_EQ(refused->exitStatus(), 1);
    auto admitted = startHost("chrome-extension://" + store + "/", program.string());
    // The application is not running in this test, so "{}" shows only that the origin was
    // admitted.
    admitted->write(frame(request(1)));
    EXPECT_EQ(admitted->readFrame(), "{}");
    admitted->closeInput();
    EXPECT_EQ(admitted->exitStatus(), 0);
}

TEST_F(HostProgramTest, FailedReadsAndWritesExitWithOne) {
    TemporaryDirectory directory;
    // Opening a directory for reading works, but read on it fails. That tells a read error, status
    // 1, from the end of input, status 0.
    int unreadable = ::open(directory.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    HostProcess reading({NOCTAVEL_HOST_EXECUTABLE, developmentOrigin}, unreadable);
    EXPECT_EQ(reading.exitStatus(), 1);
    ::close(unreadable);

    auto writing = startHost();
    writing->closeOutput();
    writing->write(frame(request(1)));
    // Writing to a pipe without a reader raises SIGPIPE, which kills a process by default, and
    // exitStatus would then give -1. A status of 1 means the host met the failed write as an error
    // and exited by itself.
    EXPECT_EQ(writing->exitStatus(), 1);
}

TEST_F(HostProgramTest, CommandTravelsThroughTheHostAndItsResultWakesPerform) {
    media->start();
    auto host = startHost();
    json state = stateJSON();
    host->write(frame(request(1, state)));
    EXPECT_EQ(host->readFrame(), "{}");
    auto item = media->read();
    ASSERT_TRUE(item);

    // Perform waits for the result that this test sends later, so it needs a thread of its own.
    // The future is declared after item and its destructor waits for the thread, so the captured
    // reference stays valid even if an assertion ends the test early.
    auto performed =
        std::async(std::launch::async, [&] { return media->perform("seek", *item, 95.5); });
    std::optional<json> command;
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    // A command can travel only in the reply to a request, and perform may not have issued it yet
    // when the first one arrives. So requests are repeated for up to a second until a reply
    // carries it.
    while (!command && std::chrono::steady_clock::now() < giveUp) {
        host->write(frame(request(1, state)));
        json reply = host->readReply();
        if (reply.contains("command"))
            command = reply["command"];
    }
    ASSERT_TRUE(command);
    EXPECT_EQ(command->at("action"), "seek");
    EXPECT_EQ(command->at("seconds"), 95.5);

    // The result repeats the command's id, which ties it to the waiting perform call.
    json answer = {{"session", uuidText(1)},
                   {"state", state},
                   {"result", {{"id", command->at("id")}, {"ok", true}, {"position", 95.5}}}};
    host->write(frame(answer.dump()));
    EXPECT_EQ(host->readFrame(), "{}");
    // Blocks until perform returns; the answer sent above is what wakes it.
    auto result = performed.get();
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->ok);
    EXPECT_EQ(result->position, 95.5);
    host->closeInput();
    EXPECT_EQ(host->exitStatus(), 0);
}

} // namespace

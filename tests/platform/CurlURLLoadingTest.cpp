/*
 * Runs the libcurl loader against real peers: a loopback HTTP server whose route() picks a reply
 * by path, an openssl TLS server, and files in a temporary directory. Most tests build a request
 * with requestFor() and pass it to load(), which turns the asynchronous completion into a return
 * value. An empty result means the loader completed without a response; a completion that never
 * comes is reported as a failure of its own. Cancellation is tested by calling the loader
 * directly, because there no completion is expected.
 */
#include "platform/linux/CurlURLLoading.h"

#include "tests/platform/LoopbackHttpServer.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/Files.h"
#include "tests/support/TemporaryDirectory.h"

#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::linux_impl::CurlURLLoading;
using namespace std::chrono_literals;

std::string readFixture(const std::string& name) {
    return testing_support::readFile(std::filesystem::path(NOCTAVEL_FIXTURES_DIR) / "artwork" /
                                     name);
}

// Waits for the completion; the bound is a liveness check, far above any real transfer here.
std::optional<platform::URLResponse> load(CurlURLLoading& loader, platform::URLRequest request) {
    // Shared with the completion because the wait below can give up first: a completion that
    // arrives after that still finds a living promise, not one from a finished stack frame.
    auto answered = std::make_shared<std::promise<std::optional<platform::URLResponse>>>();
    auto result = answered->get_future();
    loader.load(std::move(request), std::make_shared<platform::Cancellation>(),
                [answered](std::optional<platform::URLResponse> response) {
                    answered->set_value(std::move(response));
                });
    if (result.wait_for(30s) != std::future_status::ready) {
        ADD_FAILURE() << "no completion";
        return std::nullopt;
    }
    return result.get();
}

platform::URLRequest requestFor(std::string url) {
    platform::URLRequest request;
    request.url = std::move(url);
    request.timeout = platform::Seconds(5);
    return request;
}

std::string text(const platform::URLResponse& response) {
    return {response.body.begin(), response.body.end()};
}

// Chooses the reply by the exact path. A path not listed gets status 500, so a mistyped target
// shows up as a wrong status and not as a plausible answer.
test_http::Reply route(const test_http::Request& request) {
    const std::string& target = request.target;
    test_http::Reply reply;
    if (target == "/image")
        reply.body = "picture";
    else if (target == "/no-content")
        reply.status = 204;
    else if (target == "/missing")
        reply = {404, {}, "not here"};
    else if (target == "/exact")
        reply.body = std::string(8'000'000, 'x');
    else if (target == "/over")
        reply.body = std::string(8'000'001, 'x');
    else if (target == "/over-without-length") {
        reply.body = std::string(8'000'001, 'x');
        reply.lengthless = true;
    } else if (target == "/bomb")
        reply = {200, {{"Content-Encoding", "gzip"}}, readFixture("bomb.gz")};
    else if (target == "/moved")
        reply = {301, {{"Location", "/image"}}, ""};
    else if (target == "/loop")
        reply = {302, {{"Location", "/loop"}}, ""};
    else if (target == "/to-file")
        reply = {302, {{"Location", "file:///etc/hostname"}}, ""};
    else if (target == "/endless-headers")
        reply.endlessHeaders = true;
    else if (target == "/slow") {
        // 20 pieces of one byte with 200 ms between them take about 4 s. That is within the 5 s
        // that requestFor() allows, so the load would succeed unless a test shortens the timeout
        // or cancels it.
        reply.body = std::string(20, 'x');
        reply.pieceBytes = 1;
        reply.pause = 200ms;
    } else
        reply.status = 500;
    return reply;
}

class CurlURLLoadingTest : public ::testing::Test {
protected:
    // Declared before the loader, so it is destroyed after it: the server is still up while the
    // loader shuts down.
    test_http::LoopbackHttpServer server{route};
    CurlURLLoading loader;
};

TEST_F(CurlURLLoadingTest, AnswersCarryTheStatusAndTheWholeBodyUpToTheLimit) {
    ASSERT_TRUE(server.listening());
    struct Case {
        const char* target;
        int status;
        std::size_t bytes;
    };
    // An error status is still an answer: 404 arrives with its 8 bytes, "not here". The body of
    // exactly 8,000,000 bytes passes, while the next test refuses 8,000,001. "/moved" ends with
    // the 7 bytes of "picture" and the status of the final reply, not 301.
    const Case cases[] = {
        {"/image", 200, 7},         {"/no-content", 204, 0}, {"/missing", 404, 8},
        {"/exact", 200, 8'000'000}, {"/moved", 200, 7}, // redirects are followed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const auto response = load(loader, requestFor(server.url(c.target)));
        ASSERT_TRUE(response);
        EXPECT_EQ(response->httpStatus, c.status);
        EXPECT_EQ(response->body.size(), c.bytes);
    }
}

TEST_F(CurlURLLoadingTest, HostileOrBrokenAnswersYieldNothing) {
    const char* targets[] = {
        "/over",                // one byte past the limit, announced
        "/over-without-length", // the same, found out while receiving
        "/bomb",                // 8.7 kB of gzip that inflates to 9 MB
        "/loop",                // redirected to itself for ever
        "/to-file",             // a web answer may not lead to local files
        "/endless-headers",     // headers that never end
    };
    for (const char* target : targets) {
        SCOPED_TRACE(target);
        EXPECT_FALSE(load(loader, requestFor(server.url(target))));
    }
}

TEST_F(CurlURLLoadingTest, ABodySlowerThanTheTimeoutEndsTheLoad) {
    auto request = requestFor(server.url("/slow")); // 4 s in all
    // A byte arrives about every 200 ms, so the connection is never idle for half a second; only a
    // limit on the whole transfer ends this load. The 3 s bound below lies under the 4 s the full
    // body needs, which shows that the load was cut short.
    request.timeout = platform::Seconds(0.5);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(load(loader, request));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
}

TEST_F(CurlURLLoadingTest, SendsTheRequestedHeaders) {
    auto request = requestFor(server.url("/image"));
    request.headers = {{"Accept", "image/*"}};
    ASSERT_TRUE(load(loader, request));
    ASSERT_EQ(server.requests().size(), 1u);
    // Looked up in lower case although it was sent as "Accept": the test server's record is keyed
    // by the lower-case name.
    EXPECT_EQ(server.requests()[0].headers["accept"], "image/*");
    EXPECT_EQ(server.requests()[0].method, "GET");
}

TEST_F(CurlURLLoadingTest, OnlyWebAndFileURLsLoad) {
    for (const char* url : {"ftp://127.0.0.1/cover.jpg", "gopher://127.0.0.1/", "dict://x/y",
                            "not a url", "https://127.0.0.1:1/cover.jpg"}) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(load(loader, requestFor(url)));
    }
}

TEST_F(CurlURLLoadingTest, ACancelledLoadNeverCompletes) {
    auto cancellation = std::make_shared<platform::Cancellation>();
    // Atomic because the completion may run on another thread than the one that checks it.
    std::atomic<bool> completed{false};
    loader.load(requestFor(server.url("/slow")), cancellation,
                [&completed](std::optional<platform::URLResponse>) { completed = true; });
    // Cancels only after the server has seen the request, so that a transfer under way is stopped
    // and not one still waiting to start.
    while (server.requests().empty())
        std::this_thread::sleep_for(10ms);
    cancellation->cancel();
    // A later load finishing shows the loader went on; the slow one would need 4 s.
    ASSERT_TRUE(load(loader, requestFor(server.url("/image"))));
    // Gives a completion that slipped through some time to show itself before the flag is checked.
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(completed);
}

// A loopback port nobody listens on right now.
int freeLoopbackPort() {
    // The port in the address stays zero, which lets the kernel choose a free one; getsockname()
    // then tells which. The probe is closed again so that the server can bind the port, and 0 is
    // returned if either call fails.
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(probe);
    return port;
}

// Tells whether something listens on the port by connecting and closing at once, without any TLS.
// The test polls it, since the server needs a moment after its process starts.
bool acceptsTcp(int port) {
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool connected =
        ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(client);
    return connected;
}

// An HTTPS server whose certificate no authority signed: the load is refused, and the server
// hears the loader's "unknown CA" alert, so it was the certificate check that refused it.
TEST(CurlURLLoadingTls, AServerWithAnUntrustedCertificateIsRefused) {
    using namespace testing_support;
    const auto openssl = findProgram("openssl");
    if (!openssl)
        GTEST_SKIP() << "openssl (Debian openssl) is needed";
    TemporaryDirectory directory;
    const std::vector<std::string> makeCertificate{*openssl,   "req",
                                                   "-x509",    "-newkey",
                                                   "rsa:2048", "-nodes",
                                                   "-days",    "1",
                                                   "-subj",    "/CN=127.0.0.1",
                                                   "-addext",  "subjectAltName=IP:127.0.0.1",
                                                   "-keyout",  directory.file("key.pem"),
                                                   "-out",     directory.file("cert.pem")};
    ASSERT_TRUE(runQuietly(makeCertificate));
    const int port = freeLoopbackPort();
    ASSERT_NE(port, 0);
    const std::vector<std::string> serve{*openssl,
                                         "s_server",
                                         "-www",
                                         "-accept",
                                         "127.0.0.1:" + std::to_string(port),
                                         "-cert",
                                         directory.file("cert.pem"),
                                         "-key",
                                         directory.file("key.pem")};
    const auto log = directory.path() / "server.log";
    ChildProcess server(withOutputTo(serve, log));
    ASSERT_TRUE(eventually([&] { return acceptsTcp(port); }));

    CurlURLLoading loader;
    EXPECT_FALSE(load(loader, requestFor("https://127.0.0.1:" + std::to_string(port) + "/")));
    // Polled because the server writes its log in its own time, possibly after the load has
    // already returned.
    EXPECT_TRUE(eventually([&] { return readFile(log).find("unknown ca") != std::string::npos; }))
        << "the server never heard the certificate refused";
}

class FileURLLoadingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps tests that run at the same time in separate processes out of each
        // other's directory.
        directory = std::filesystem::temp_directory_path() /
                    ("noctavel-file-urls-" + std::to_string(::getpid()));
        std::filesystem::create_directories(directory);
    }
    void TearDown() override { std::filesystem::remove_all(directory); }

    std::string write(const std::string& name, const std::string& content) {
        // The stream is a temporary, destroyed at the end of this statement, so the content is
        // flushed and the file closed before the path is returned.
        std::ofstream(directory / name, std::ios::binary) << content;
        return (directory / name).string();
    }

    std::filesystem::path directory;
    CurlURLLoading loader;
};

TEST_F(FileURLLoadingTest, ReadsRegularFilesUnderTheLimit) {
    write("cover art.png", "0123456789");
    const std::string base = "file://" + directory.string() + "/";
    auto request = requestFor(base + "cover%20art.png");
    // The file holds exactly 10 bytes, so the limit is inclusive: 10 lets it through and 9,
    // further down, refuses it.
    request.maxBodyBytes = 10;
    const auto response = load(loader, request);
    ASSERT_TRUE(response);
    // A file has no HTTP status, so the field stays empty and does not pretend to be 200.
    EXPECT_FALSE(response->httpStatus);
    EXPECT_EQ(text(*response), "0123456789");

    request.url = "file://localhost" + directory.string() + "/cover%20art.png";
    EXPECT_TRUE(load(loader, request));

    request.maxBodyBytes = 9;
    EXPECT_FALSE(load(loader, request));
}

TEST_F(FileURLLoadingTest, RefusesWhatIsNotARegularLocalFile) {
    write("cover.png", "bytes");
    // Opening a pipe for reading normally blocks until a writer comes, and none does here; the
    // load must still complete.
    ASSERT_EQ(::mkfifo((directory / "pipe").c_str(), 0600), 0);
    const std::string base = "file://" + directory.string();
    // "%00" decodes to a NUL byte, which would end a C path early, and /dev/zero could be read
    // without end. The directory itself and a missing file are refused too.
    for (const std::string& url :
         {base + "/pipe", base + "/absent.png", base, "file://elsewhere" + base + "/cover.png",
          base + "/cover%00.png", std::string("file:///dev/zero")}) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(load(loader, requestFor(url)));
    }
}

} // namespace

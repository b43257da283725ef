/*
 * Runs the application object in child copies of this test binary, and once in the test process
 * itself, and checks which delegate calls come and in what order. The environment tells a child to
 * play the application, and a static initializer then runs it in place of the tests. The child
 * appends its delegate calls to a report file, which the parent polls until an expected line is
 * there. Later starts on the same private session bus must hand over and exit, so what they were
 * given shows up in the first one's report.
 */
#include "platform/linux/GtkApplicationHost.h"

#include "platform/linux/LinuxDesktop.h"
#include "platform/linux/RunningInstance.h"
#include "tests/platform/DesktopTestSupport.h"
#include "tests/support/Files.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sstream>

using namespace testing_support;
using platform::ApplicationDelegate;
using platform::linux_impl::GtkApplicationHost;
using platform::linux_impl::LinuxDesktop;

namespace {

// The tests start this program again as the application: with NOCTAVEL_TEST_APPLICATION_REPORT
// set it runs the application object with the arguments in NOCTAVEL_TEST_APPLICATION_ARGUMENTS
// (one per line) and writes each delegate call to the report file, one line each, and the
// name of the GIO file system it runs with to the report's ".vfs" file.
constexpr const char* reportVariable = "NOCTAVEL_TEST_APPLICATION_REPORT";
constexpr const char* argumentsVariable = "NOCTAVEL_TEST_APPLICATION_ARGUMENTS";

// Turns delegate calls into report lines. If the report cannot be opened, file_ stays null and
// write() drops the lines, so the parent sees an empty report rather than a crash.
class ReportingDelegate : public ApplicationDelegate {
public:
    ReportingDelegate(const char* path, platform::Application& application)
        : file_(std::fopen(path, "a")), application_(application) {}
    ~ReportingDelegate() override {
        if (file_)
            std::fclose(file_);
    }

    void didFinishLaunching() override {
        write("didFinishLaunching");
        // Limitations follow the launch line directly, so a run without a session bus has its
        // limitation as the second line of the report.
        for (const auto& limitation : application_.limitations())
            write("limitation " + limitation);
    }
    void willTerminate() override { write("willTerminate"); }
    void openURLs(const std::vector<std::string>& urls) override {
        std::string line = "openURLs";
        for (const auto& url : urls)
            line += " " + url;
        write(line);
    }
    void reopen() override { write("reopen"); }

private:
    void write(const std::string& line) {
        if (!file_)
            return;
        std::fputs((line + "\n").c_str(), file_);
        // Flushed after every line because the parent polls the report while this process is still
        // running.
        std::fflush(file_);
    }

    std::FILE* file_;
    platform::Application& application_;
};

// Returns the exit status of the child: 70 when no desktop can be opened, otherwise what run()
// returns. The first argument is the program name, as in argv.
int playTheApplication(const char* report) {
    std::vector<std::string> arguments{"noctavel"};
    // An unset variable is read as an empty text, since a string must not be made from a null
    // pointer. Each line is one argument, so an argument cannot hold a line break itself.
    std::istringstream lines(std::getenv(argumentsVariable) ? std::getenv(argumentsVariable) : "");
    for (std::string line; std::getline(lines, line);)
        arguments.push_back(line);
    std::string problem;
    auto desktop = LinuxDesktop::open(problem);
    if (!desktop) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 70;
    }
    // Written before run(), so the name is complete by the time the parent sees
    // "didFinishLaunching" in the report.
    if (std::FILE* vfs = std::fopen((std::string(report) + ".vfs").c_str(), "w")) {
        std::fputs(G_OBJECT_TYPE_NAME(g_vfs_get_default()), vfs);
        std::fclose(vfs);
    }
    // Declared after the desktop and so destroyed before it: the delegate holds a reference to the
    // desktop's application.
    ReportingDelegate delegate(report, desktop->application());
    return desktop->application().run(delegate, arguments);
}

// Runs before the tests when this program was started as the application.
const bool playedTheApplication = [] {
    // An initializer at namespace scope runs before main(), so a child never gets as far as
    // running tests and starting children of its own. _Exit ends it there without static
    // destructors or exit handlers; whatever has to reach a file must be flushed or closed by
    // then.
    if (const char* report = std::getenv(reportVariable))
        std::_Exit(playTheApplication(report));
    return false;
}();

// A file that does not exist yet reads as no lines, which lets the parent poll a report before the
// child has created it.
std::vector<std::string> readLines(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

// The counterpart of the reading loop in playTheApplication(): {"a", "b"} becomes "a\nb\n" and is
// read back as two arguments, while an empty list becomes an empty text and adds none.
std::string joined(const std::vector<std::string>& arguments) {
    std::string text;
    for (const auto& argument : arguments)
        text += argument + "\n";
    return text;
}

class GtkApplicationHostTest : public ::testing::Test {
protected:
    // A skip or a failed assertion here keeps the test body from running, so the tests can use the
    // server without checking it again.
    void SetUp() override {
        if (!DesktopXServer::binary())
            GTEST_SKIP() << "Xvfb (Debian xvfb) is needed";
        if (!PrivateSessionBus::binary())
            GTEST_SKIP() << "dbus-daemon (Debian dbus-daemon) is needed";
        server.emplace();
        ASSERT_TRUE(server->ready());
    }

    // Starts this program as the application with the arguments; its delegate calls go to
    // the named report.
    // With a GIO file system named ("local", "gvfs"), or GIO's own choice when empty.
    std::unique_ptr<ChildProcess> start(const std::string& report,
                                        const std::vector<std::string>& arguments,
                                        const std::string& busAddress,
                                        const std::string& vfs = "") {
        // The child gets the private X server and the given bus instead of those of the desktop
        // the tests are run from. The emptied WAYLAND_DISPLAY and the x11 backend keep GTK from
        // choosing a Wayland session.
        std::map<std::string, std::string> environment{
            {reportVariable, (directory.path() / report).string()},
            {argumentsVariable, joined(arguments)},
            {"DISPLAY", server->display()},
            {"GDK_BACKEND", "x11"},
            {"WAYLAND_DISPLAY", ""},
            {"DBUS_SESSION_BUS_ADDRESS", busAddress},
            {"NO_AT_BRIDGE", "1"}};
        if (!vfs.empty())
            environment["GIO_USE_VFS"] = vfs;
        // The link is resolved here, in the test process, so the child is started from the path of
        // this very binary.
        return std::make_unique<ChildProcess>(
            std::vector<std::string>{std::filesystem::read_symlink("/proc/self/exe").string()},
            environment);
    }

    std::vector<std::string> report(const std::string& name) {
        return readLines(directory.path() / name);
    }

    // Waits until the report has the line.
    bool reported(const std::string& name, const std::string& line) {
        // Reads the whole report again on each try and matches complete lines only. A line that is
        // already there counts at once, so this cannot wait for a second occurrence of the same
        // line.
        return eventually([&] {
            const auto lines = report(name);
            return std::find(lines.begin(), lines.end(), line) != lines.end();
        });
    }

    TemporaryDirectory directory;
    std::optional<DesktopXServer> server;
};

// The URL texts arrive exactly as given, also where gvfs would rewrite them through GFile
// ("MIRELIGHT://quit" to "mirelight://quit/"): the store alone decides what it accepts.
class GtkApplicationHostURLTest : public GtkApplicationHostTest,
                                  public ::testing::WithParamInterface<const char*> {};

// One primary receives hand-overs from two later processes and from the test process itself. Each
// step waits for its line in the primary's report before the next begins, which keeps the order
// fixed for the comparison at the end.
TEST_P(GtkApplicationHostURLTest, LaterStartsHandTheirURLsOrAReopenToTheRunningInstance) {
    const std::string vfs = GetParam();
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.ready());
    auto primary = start("primary", {"--diagnostics", "mirelight://timer?seconds=90&title=Tea"},
                         bus.address(), vfs);
    ASSERT_TRUE(reported("primary", "didFinishLaunching"));
    const auto used = readFile(directory.path() / "primary.vfs");
    // GIO_USE_VFS is only a wish: without the gvfs module GIO takes another file system, and the
    // case would then repeat the "local" one.
    if (vfs == "gvfs" && used != "GDaemonVfs")
        GTEST_SKIP() << "gvfs (Debian gvfs) is needed; GIO runs with " << used;
    ASSERT_TRUE(reported("primary", "openURLs mirelight://timer?seconds=90&title=Tea"));

    auto second = start("second", {"MIRELIGHT://timer?seconds=60&title=Eggs", "mirelight://quit"},
                        bus.address(), vfs);
    // The exit of the later start does not prove that the primary has handled the message yet,
    // hence the separate wait for its report.
    EXPECT_EQ(waitForExit(second->pid(), 10), 0);
    EXPECT_TRUE(
        reported("primary", "openURLs MIRELIGHT://timer?seconds=60&title=Eggs mirelight://quit"));

    // Options are not URLs. With nothing else to hand over, the start counts as a reopen.
    auto third = start("third", {"--expanded", "--start-at-login"}, bus.address(), vfs);
    EXPECT_EQ(waitForExit(third->pid(), 10), 0);
    EXPECT_TRUE(reported("primary", "reopen"));

    // The program's own quick hand-over, before it starts a toolkit.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    // The call takes no bus address, so the environment has to name the private bus first. The id
    // must be the one the primary runs under. The space in the URL must arrive unescaped.
    EXPECT_TRUE(platform::linux_impl::handOverToRunningInstance(GtkApplicationHost::defaultId,
                                                                {"MIRELIGHT://end?id=a b"}));
    EXPECT_TRUE(reported("primary", "openURLs MIRELIGHT://end?id=a b"));
    EXPECT_TRUE(platform::linux_impl::handOverToRunningInstance(GtkApplicationHost::defaultId, {}));

    ::kill(primary->pid(), SIGTERM);
    EXPECT_EQ(waitForExit(primary->pid(), 10), 0);
    // The whole report is compared, so an extra, missing or reordered call fails too. The last
    // "reopen" comes from the hand-over with an empty list.
    EXPECT_EQ(report("primary"),
              (std::vector<std::string>{
                  "didFinishLaunching",
                  "openURLs mirelight://timer?seconds=90&title=Tea",
                  "openURLs MIRELIGHT://timer?seconds=60&title=Eggs mirelight://quit",
                  "reopen",
                  "openURLs MIRELIGHT://end?id=a b",
                  "reopen",
                  "willTerminate",
              }));
    // The later starts ran nothing of their own.
    EXPECT_TRUE(report("second").empty());
    EXPECT_TRUE(report("third").empty());
}

INSTANTIATE_TEST_SUITE_P(FileSystems, GtkApplicationHostURLTest,
                         ::testing::Values("local", "gvfs"));

// Tells the two kinds of start without URLs apart: the first launches and reports nothing more,
// the second causes the "reopen". SIGINT must end the run as SIGTERM does, with willTerminate and
// status 0.
TEST_F(GtkApplicationHostTest, AFirstStartWithoutURLsIsNoReopenAndInterruptEndsIt) {
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.ready());
    auto primary = start("primary", {"--diagnostics"}, bus.address());
    ASSERT_TRUE(reported("primary", "didFinishLaunching"));
    auto second = start("second", {}, bus.address());
    EXPECT_EQ(waitForExit(second->pid(), 10), 0);
    ASSERT_TRUE(reported("primary", "reopen"));

    ::kill(primary->pid(), SIGINT);
    EXPECT_EQ(waitForExit(primary->pid(), 10), 0);
    EXPECT_EQ(report("primary"),
              (std::vector<std::string>{"didFinishLaunching", "reopen", "willTerminate"}));
}

TEST_F(GtkApplicationHostTest, WithoutASessionBusItRunsAloneAndSaysSo) {
    // A socket path in the test's own folder where nothing listens, so connecting fails without
    // touching the user's real session bus.
    const std::string noBus = "unix:path=" + (directory.path() / "no-bus").string();
    auto primary = start("primary", {"mirelight://timer?seconds=5"}, noBus);
    ASSERT_TRUE(reported("primary", "openURLs mirelight://timer?seconds=5"));
    ::kill(primary->pid(), SIGTERM);
    EXPECT_EQ(waitForExit(primary->pid(), 10), 0);
    const auto lines = report("primary");
    // Asserted rather than expected, because the lines are indexed below.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "didFinishLaunching");
    // Only the start is compared; the rest of the text is shown if the check fails.
    EXPECT_TRUE(lines[1].starts_with("limitation no session bus: ")) << lines[1];
    EXPECT_EQ(lines[2], "openURLs mirelight://timer?seconds=5");
    EXPECT_EQ(lines[3], "willTerminate");
}

// In this process: terminate() from the delegate ends the run once, with status 0.
class TerminatingDelegate : public ApplicationDelegate {
public:
    explicit TerminatingDelegate(platform::Application& application) : application_(application) {}
    void didFinishLaunching() override { ++launches; }
    void willTerminate() override { ++terminations; }
    // Asks to end twice from inside a delegate call, while run() is still on the stack. The
    // counters then show whether willTerminate came once.
    void openURLs(const std::vector<std::string>& urls) override {
        opened = urls;
        application_.terminate();
        application_.terminate();
    }
    void reopen() override {}

    int launches = 0;
    int terminations = 0;
    std::vector<std::string> opened;

private:
    platform::Application& application_;
};

TEST_F(GtkApplicationHostTest, TerminateEndsTheRunOnce) {
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.ready());
    ::setenv("DISPLAY", server->display().c_str(), 1);
    ::setenv("GDK_BACKEND", "x11", 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    // Must come after the environment is set, since GDK looks up the display and backend when it
    // is initialized.
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    GtkApplicationHost host;
    TerminatingDelegate delegate(host);
    // Of the arguments after the program name only the URL may reach openURLs: the option and the
    // plain word are left out.
    EXPECT_EQ(host.run(delegate, {"noctavel", "--diagnostics", "mirelight://quit", "plain-word"}),
              0);
    EXPECT_EQ(delegate.launches, 1);
    EXPECT_EQ(delegate.terminations, 1);
    EXPECT_EQ(delegate.opened, std::vector<std::string>{"mirelight://quit"});
    EXPECT_TRUE(host.limitations().empty());
    host.terminate(); // after the run: nothing more
    EXPECT_EQ(delegate.terminations, 1);
}

} // namespace

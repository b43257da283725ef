#include "platform/linux/LinuxWorkspace.h"

#include "platform/linux/ProcessTable.h"
#include "tests/support/TemporaryDirectory.h"

#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using platform::linux_impl::ApplicationCatalogue;
using platform::linux_impl::LinuxWorkspace;
using platform::linux_impl::parseStat;

namespace {

std::string statLine(pid_t pid, const std::string& command, pid_t parent,
                     unsigned long long start) {
    std::string text = std::to_string(pid) + " (" + command + ") S " + std::to_string(parent);
    for (int field = 5; field <= 21; ++field)
        text += " 0";
    return text + " " + std::to_string(start) + " 1000 2000\n";
}

// A /proc tree written by the test: each process has a stat file and, unless hidden, an exe
// link (dangling links read as well as real ones).
class ProcFixture {
public:
    void add(pid_t pid, const std::string& command, pid_t parent, unsigned long long start,
             const std::string& executable) {
        writeStat(pid, statLine(pid, command, parent, start));
        if (!executable.empty())
            std::filesystem::create_symlink(executable, dir(pid) / "exe");
    }
    void writeStat(pid_t pid, const std::string& text) {
        std::filesystem::create_directories(dir(pid));
        std::ofstream(dir(pid) / "stat") << text;
    }
    void remove(pid_t pid) { std::filesystem::remove_all(dir(pid)); }
    std::filesystem::path dir(pid_t pid) const { return root.path() / std::to_string(pid); }

    testing_support::TemporaryDirectory root;
};

std::vector<std::pair<pid_t, std::string>>
listing(const std::vector<platform::RunningApplication>& applications) {
    std::vector<std::pair<pid_t, std::string>> found;
    for (const auto& application : applications)
        found.emplace_back(application.pid, application.bundleIdentifier.value_or("-"));
    return found;
}

TEST(LinuxWorkspace, ApplicationsAreCataloguedProcessesWhoseParentIsNotTheSameApplication) {
    ProcFixture proc;
    proc.add(1, "init", 0, 1, "/sbin/init");
    proc.add(200, "chrome", 1, 500, "/opt/google/chrome/chrome");
    proc.add(201, "chrome", 200, 510, "/opt/google/chrome/chrome");
    proc.add(202, "chrome", 201, 520, "/opt/google/chrome/chrome (deleted)");
    proc.add(300, "vlc", 1, 300, "/usr/bin/vlc");
    proc.add(301, "vlc", 300, 310, "/usr/bin/vlc");
    proc.add(600, "spotify", 1, 600, ""); // the executable is hidden from us
    proc.add(700, "my (odd) tool", 1, 700, "/usr/local/bin/my tool");
    proc.add(701, "chrome", 700, 710, "/opt/google/chrome/chrome");
    proc.writeStat(400, "400 garbage");
    proc.writeStat(401, statLine(999, "liar", 1, 1));   // names another process
    std::filesystem::create_directories(proc.dir(402)); // vanished between listing and reading
    std::filesystem::create_directories(proc.root.path() / "self");

    ApplicationCatalogue catalogue;
    LinuxWorkspace workspace(catalogue, proc.root.path().string(), false);
    const std::vector<std::pair<pid_t, std::string>> expected{{300, "org.videolan.vlc"},
                                                              {200, "com.google.Chrome"},
                                                              {600, "com.spotify.client"},
                                                              {701, "com.google.Chrome"}};
    auto applications = workspace.runningApplications();
    EXPECT_EQ(listing(applications), expected);
    EXPECT_EQ(applications[2].localizedName, "Spotify");
    EXPECT_FALSE(applications[0].terminated);

    EXPECT_EQ(workspace.applicationProcess(202), 200);
    EXPECT_EQ(workspace.applicationProcess(200), 200);
    EXPECT_EQ(workspace.applicationProcess(301), 300);
    EXPECT_EQ(workspace.applicationProcess(700), std::nullopt);
    EXPECT_EQ(workspace.applicationProcess(400), std::nullopt);
    EXPECT_EQ(workspace.applicationProcess(12345), std::nullopt);
    EXPECT_FALSE(workspace.frontmostApplication()); // no display

    // A process that ended leaves the list; a reused id is read afresh.
    proc.add(30000, "bash", 1, 900, "/bin/bash");
    proc.writeStat(30000, statLine(300, "bash", 1, 900));
    proc.remove(300);
    proc.remove(301);
    std::filesystem::rename(proc.dir(30000), proc.dir(300));
    EXPECT_EQ(listing(workspace.runningApplications()),
              (std::vector<std::pair<pid_t, std::string>>{{200, "com.google.Chrome"},
                                                          {600, "com.spotify.client"},
                                                          {701, "com.google.Chrome"}}));
}

// While the last started id stays put the listing is not walked again: ended processes still
// leave it, and any start (the id moves) brings a full walk.
TEST(LinuxWorkspace, ListsAgainOnlyOnceAProcessStarted) {
    ProcFixture proc;
    const auto lastStarted = [&](const std::string& text) {
        std::ofstream(proc.root.path() / "loadavg") << text;
    };
    proc.add(300, "vlc", 1, 300, "/usr/bin/vlc");
    proc.add(600, "spotify", 1, 600, "");
    lastStarted("0.40 1.29 1.63 1/234 600\n");
    ApplicationCatalogue catalogue;
    LinuxWorkspace workspace(catalogue, proc.root.path().string(), false);
    using Listing = std::vector<std::pair<pid_t, std::string>>;
    EXPECT_EQ(listing(workspace.runningApplications()),
              (Listing{{300, "org.videolan.vlc"}, {600, "com.spotify.client"}}));

    proc.remove(300);
    EXPECT_EQ(listing(workspace.runningApplications()), (Listing{{600, "com.spotify.client"}}));

    proc.remove(600);
    proc.add(600, "bash", 1, 900, "/bin/bash"); // the id taken by a new process
    proc.add(700, "vlc", 1, 950, "/usr/bin/vlc");
    lastStarted("0.40 1.29 1.63 1/234 700\n");
    EXPECT_EQ(listing(workspace.runningApplications()), (Listing{{700, "org.videolan.vlc"}}));

    // Without a readable last id every call walks.
    proc.add(800, "spotify", 1, 990, "");
    lastStarted("garbage");
    EXPECT_EQ(listing(workspace.runningApplications()),
              (Listing{{700, "org.videolan.vlc"}, {800, "com.spotify.client"}}));
}

// Another user's Spotify is theirs: neither listed nor the application of its helpers.
TEST(LinuxWorkspace, OtherUsersProgramsAreNotApplications) {
    if (::getuid() != 0)
        GTEST_SKIP() << "giving a process directory to another user needs root";
    ProcFixture proc;
    proc.add(600, "spotify", 1, 600, "");
    proc.add(601, "spotify", 1, 610, "");
    proc.add(602, "helper", 601, 620, "/usr/bin/helper");
    ASSERT_EQ(::chown(proc.dir(601).c_str(), 4242, 4242), 0);
    ApplicationCatalogue catalogue;
    LinuxWorkspace workspace(catalogue, proc.root.path().string(), false);
    EXPECT_EQ(listing(workspace.runningApplications()),
              (std::vector<std::pair<pid_t, std::string>>{{600, "com.spotify.client"}}));
    EXPECT_EQ(workspace.applicationProcess(602), std::nullopt);
}

TEST(LinuxWorkspace, ParentLoopsEndTheWalk) {
    ProcFixture proc;
    proc.add(10, "helper", 11, 1, "/usr/bin/helper");
    proc.add(11, "helper", 10, 1, "/usr/bin/helper");
    proc.add(12, "self", 12, 1, "/usr/bin/self");
    ApplicationCatalogue catalogue;
    LinuxWorkspace workspace(catalogue, proc.root.path().string(), false);
    EXPECT_EQ(workspace.applicationProcess(10), std::nullopt);
    EXPECT_EQ(workspace.applicationProcess(12), std::nullopt);
    EXPECT_TRUE(workspace.runningApplications().empty());
}

TEST(LinuxWorkspace, MissingProcTreeListsNothing) {
    ApplicationCatalogue catalogue;
    LinuxWorkspace workspace(catalogue, "/nonexistent/proc", false);
    EXPECT_TRUE(workspace.runningApplications().empty());
    EXPECT_EQ(workspace.applicationProcess(1), std::nullopt);
}

TEST(ProcessTable, StatParsingToleratesOddNamesAndRejectsDamage) {
    auto odd = parseStat(statLine(42, "a) b (c", 7, 99));
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->pid, 42);
    EXPECT_EQ(odd->command, "a) b (c");
    EXPECT_EQ(odd->parent, 7);
    EXPECT_EQ(odd->startTime, 99u);

    for (const char* damaged : {"", "42", "42 (x", "x (y) S 1", "42 (x) S 1 2 3",
                                "-3 (x) S 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 5",
                                "42 (x) S one 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 5"}) {
        SCOPED_TRACE(damaged);
        EXPECT_FALSE(parseStat(damaged));
    }
}

TEST(LinuxWorkspace, KnowsTheRealProcessTable) {
    ApplicationCatalogue catalogue;
    LinuxWorkspace workspace(catalogue, "/proc", false);
    auto applications = workspace.runningApplications();
    for (const auto& application : applications)
        EXPECT_TRUE(application.bundleIdentifier.has_value());
    // Listing twice reads only what changed and gives the same answer.
    EXPECT_EQ(listing(workspace.runningApplications()), listing(applications));
}

} // namespace

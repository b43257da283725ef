/*
 * Exercises LinuxWorkspace and the pieces under it, parseStat and DesktopSession, mostly against a
 * small /proc tree that the test writes into a temporary directory. A test fills the tree through
 * ProcFixture, points a workspace at its root, and compares what runningApplications() and
 * applicationProcess() report, then may change the tree and ask the same workspace again. Keeping
 * the workspace across such changes matters, since what it remembers from one listing to the next
 * is part of what is checked. Two tests read the real /proc instead, one of them with child
 * processes it starts itself.
 */
#include "platform/linux/LinuxWorkspace.h"

#include "platform/linux/ProcessTable.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/TemporaryDirectory.h"

#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using platform::linux_impl::ApplicationCatalogue;
using platform::linux_impl::DesktopSession;
using platform::linux_impl::LinuxWorkspace;
using platform::linux_impl::parseStat;

namespace {

// Lays the fields out as proc(5) does: id, command in parentheses, state, parent as field 4 and
// start time as field 22. The command goes in unescaped, as the kernel writes it, so a name
// holding spaces or parentheses gives a line that cannot simply be split at spaces.
std::string statLine(pid_t pid, const std::string& command, pid_t parent,
                     unsigned long long start) {
    std::string text = std::to_string(pid) + " (" + command + ") S " + std::to_string(parent);
    // Fields 5 to 21 are seventeen zeros, which puts the start time at field 22. One zero more or
    // less would make the parser take a neighbouring number for it.
    for (int field = 5; field <= 21; ++field)
        text += " 0";
    // The two numbers after the start time make sure that a parser does not rely on the start
    // being the last field.
    return text + " " + std::to_string(start) + " 1000 2000\n";
}

// A /proc tree written by the test: each process has a stat file and, unless hidden, an exe
// link (dangling links read as well as real ones).
class ProcFixture {
public:
    void add(pid_t pid, const std::string& command, pid_t parent, unsigned long long start,
             const std::string& executable) {
        // The stat file comes first because writing it creates the process directory, which the
        // link needs. Adding an id that still has an exe link throws, so a test that reuses an id
        // removes the old process before.
        writeStat(pid, statLine(pid, command, parent, start));
        if (!executable.empty())
            std::filesystem::create_symlink(executable, dir(pid) / "exe");
    }
    // Takes the text as it is, so that a test can write a damaged line or one naming another id.
    // An existing file is replaced, and the stream is a temporary, so the text is on disk when the
    // call returns.
    void writeStat(pid_t pid, const std::string& text) {
        std::filesystem::create_directories(dir(pid));
        std::ofstream(dir(pid) / "stat") << text;
    }
    // The environment the process started with, as "NAME=value" entries.
    void writeEnvironment(pid_t pid, const std::vector<std::string>& entries) {
        // Each entry is closed by a NUL, the last one too, as in the kernel's environ files. The
        // NUL is added as a char: a "\0" literal would count as an empty string and add nothing.
        std::string block;
        for (const auto& entry : entries)
            block += entry + '\0';
        std::ofstream(dir(pid) / "environ") << block;
    }
    // Deletes the exe link itself and not the program it points to.
    void remove(pid_t pid) { std::filesystem::remove_all(dir(pid)); }
    std::filesystem::path dir(pid_t pid) const { return root.path() / std::to_string(pid); }

    testing_support::TemporaryDirectory root;
};

// Keeps the order of the list, so a comparison checks the order as well as the members. An
// application without an identifier turns into "-" and shows up as a plain mismatch.
std::vector<std::pair<pid_t, std::string>>
listing(const std::vector<platform::RunningApplication>& applications) {
    std::vector<std::pair<pid_t, std::string>> found;
    for (const auto& application : applications)
        found.emplace_back(application.pid, application.bundleIdentifier.value_or("-"));
    return found;
}

TEST(LinuxWorkspace, ApplicationsAreCataloguedProcessesWhoseParentIsNotTheSameApplication) {
    ProcFixture proc;
    // Process 1 is the root of the tree: its parent 0 has no directory, so a walk upwards has to
    // end there without an answer.
    proc.add(1, "init", 0, 1, "/sbin/init");
    proc.add(200, "chrome", 1, 500, "/opt/google/chrome/chrome");
    proc.add(201, "chrome", 200, 510, "/opt/google/chrome/chrome");
    // The kernel adds " (deleted)" to the link once the program file has been replaced or removed,
    // as an update does to a running browser. The process must still count as Chrome: 202 is a
    // child of 201 and may not appear as an application of its own.
    proc.add(202, "chrome", 201, 520, "/opt/google/chrome/chrome (deleted)");
    proc.add(300, "vlc", 1, 300, "/usr/bin/vlc");
    proc.add(301, "vlc", 300, 310, "/usr/bin/vlc");
    proc.add(600, "spotify", 1, 600, ""); // the executable is hidden from us
    // A name with a space and parentheses, and a program that the catalogue does not know. It has
    // to be parsed properly all the same, because it is the parent of 701.
    proc.add(700, "my (odd) tool", 1, 700, "/usr/local/bin/my tool");
    // The same program as 200 but started by a foreign one, so it is a second Chrome beside the
    // first and not one of its helpers.
    proc.add(701, "chrome", 700, 710, "/opt/google/chrome/chrome");
    proc.writeStat(400, "400 garbage");
    proc.writeStat(401, statLine(999, "liar", 1, 1));   // names another process
    std::filesystem::create_directories(proc.dir(402)); // vanished between listing and reading
    // The real /proc has entries that are not process ids; this one has to be passed over.
    std::filesystem::create_directories(proc.root.path() / "self");

    ApplicationCatalogue catalogue;
    LinuxWorkspace workspace(catalogue, proc.root.path().string(), false);
    // The order is that of the start times 300, 500, 600 and 710, not that of the ids, which would
    // put 200 before 300.
    const std::vector<std::pair<pid_t, std::string>> expected{{300, "org.videolan.vlc"},
                                                              {200, "com.google.Chrome"},
                                                              {600, "com.spotify.client"},
                                                              {701, "com.google.Chrome"}};
    auto applications = workspace.runningApplications();
    EXPECT_EQ(listing(applications), expected);
    // Index 2 is process 600, known by its command alone, and it still gets its display name from
    // that.
    EXPECT_EQ(applications[2].localizedName, "Spotify");
    EXPECT_FALSE(applications[0].terminated);

    // The walk goes from 202 over 201 to 200 and stops there, since the parent of 200 is init.
    // Process 200 is its own answer. For 700 neither it nor its parent is a known application, 400
    // has no usable stat line and 12345 has no directory, so those give nothing.
    EXPECT_EQ(workspace.applicationProcess(202), 200);
    EXPECT_EQ(workspace.applicationProcess(200), 200);
    EXPECT_EQ(workspace.applicationProcess(301), 300);
    EXPECT_EQ(workspace.applicationProcess(700), std::nullopt);
    EXPECT_EQ(workspace.applicationProcess(400), std::nullopt);
    EXPECT_EQ(workspace.applicationProcess(12345), std::nullopt);
    EXPECT_FALSE(workspace.frontmostApplication()); // no display

    // A process that ended leaves the list; a reused id is read afresh.
    proc.add(30000, "bash", 1, 900, "/bin/bash");
    // The successor is prepared under a spare id with a stat line that already says 300, then
    // renamed into place once the old directory is gone. Id 300 thus changes from a player started
    // at 300 to a shell started at 900, and a workspace that went by the id alone would still
    // report VLC.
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
    // The last number in loadavg is the id most recently handed out, here 600 and later 700. The
    // fixture does not keep it in step with add(), so a test sets it by hand.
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

    // loadavg still ends in 600, so no start is announced; the loss of 300 has to be noticed all
    // the same.
    proc.remove(300);
    EXPECT_EQ(listing(workspace.runningApplications()), (Listing{{600, "com.spotify.client"}}));

    // Id 600 is present before and after, but its start time goes from 600 to 900 and its program
    // is now a shell. The entry remembered as Spotify must therefore go, while 700 comes in as
    // new.
    proc.remove(600);
    proc.add(600, "bash", 1, 900, "/bin/bash"); // the id taken by a new process
    proc.add(700, "vlc", 1, 950, "/usr/bin/vlc");
    lastStarted("0.40 1.29 1.63 1/234 700\n");
    EXPECT_EQ(listing(workspace.runningApplications()), (Listing{{700, "org.videolan.vlc"}}));

    // Without a readable last id every call walks.
    proc.add(800, "spotify", 1, 990, "");
    // No id can be read from this text, so the workspace cannot conclude that nothing has started,
    // and 800 must be found although loadavg never named it.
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
    // The owner of the directory tells whose process it is. Just 601 changes hands: 602 stays
    // ours, but the walk up from it meets a Spotify that is not, so it has no application.
    ASSERT_EQ(::chown(proc.dir(601).c_str(), 4242, 4242), 0);
    ApplicationCatalogue catalogue;
    LinuxWorkspace workspace(catalogue, proc.root.path().string(), false);
    EXPECT_EQ(listing(workspace.runningApplications()),
              (std::vector<std::pair<pid_t, std::string>>{{600, "com.spotify.client"}}));
    EXPECT_EQ(workspace.applicationProcess(602), std::nullopt);
}

// Whether a process belongs to this desktop session, by what its environment names.
TEST(DesktopSession, AProcessBelongsByItsBusOrElseItsDisplay) {
    // Fields left out of the braces keep their defaults. The first two sessions share a bus and
    // differ in the kind of display, which counts for processes that name no bus; the last one
    // names nothing and so has nothing to tell processes apart by.
    const DesktopSession x11{.bus = "unix:path=/run/user/1000/bus", .display = ":0"};
    const DesktopSession wayland{.bus = "unix:path=/run/user/1000/bus",
                                 .waylandDisplay = "wayland-0"};
    const DesktopSession busOnly{.bus = "unix:path=/run/user/1000/bus"};
    const DesktopSession nothing{};
    struct Case {
        const char* what;
        DesktopSession session;
        std::optional<std::string> environment; // NUL-separated; absent: unreadable
        bool belongs;
    };
    using namespace std::string_literals;
    // The bus decides first: with the same bus a different DISPLAY does no harm, with another bus
    // an equal DISPLAY does not help. A guid after the bus path is no difference, nor is the
    // screen number, so ":0.0" matches ":0". The s suffix keeps the NULs inside the text; as a
    // plain literal it would end at the first one, and the second variable of a case would be
    // lost.
    const Case cases[] = {
        {"the same bus", x11,
         "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus\0DISPLAY=:5\0"s, true},
        {"the same bus with its guid", x11,
         "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus,guid=0123abcd\0"s, true},
        {"another bus on the same display", x11,
         "DBUS_SESSION_BUS_ADDRESS=unix:path=/tmp/dbus-other\0DISPLAY=:0\0"s, false},
        {"no bus, the same display", x11, "HOME=/home/me\0DISPLAY=:0.0\0"s, true},
        {"no bus, another display", x11, "DISPLAY=:1\0"s, false},
        {"no bus, the same Wayland display", wayland, "WAYLAND_DISPLAY=wayland-0\0"s, true},
        {"no bus, no display (a remote shell)", x11, "HOME=/home/me\0TERM=xterm\0"s, false},
        {"nothing at all (a process that ended)", x11, ""s, false},
        {"a Flatpak sandbox names its own bus", x11,
         "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/flatpak/bus\0FLATPAK_ID=com.spotify.Client\0"s,
         true},
        {"an environment not ours to read", x11, std::nullopt, true},
        {"we name only a bus: a process without one", busOnly, "DISPLAY=:0\0"s, false},
        {"we name nothing: every process", nothing,
         "DBUS_SESSION_BUS_ADDRESS=unix:path=/tmp/dbus-other\0"s, true},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        // An unreadable environment stays an empty optional and an empty one becomes a session
        // that names nothing. The two must not be merged, because x11 takes in the first and
        // refuses the second.
        const auto process = item.environment
                                 ? std::optional(DesktopSession::fromEnvironment(*item.environment))
                                 : std::nullopt;
        EXPECT_EQ(item.session.includes(process), item.belongs);
    }
}

// A same-user player in another session is neither listed nor the application of its helpers;
// the list takes it in once it belongs (a new process under the same id).
TEST(LinuxWorkspace, PlayersOfAnotherSessionAreNotApplications) {
    ProcFixture proc;
    proc.add(300, "vlc", 1, 300, "/usr/bin/vlc");
    proc.writeEnvironment(300, {"DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus"});
    proc.add(400, "vlc", 1, 400, "/usr/bin/vlc");
    proc.writeEnvironment(400, {"DBUS_SESSION_BUS_ADDRESS=unix:path=/tmp/other", "DISPLAY=:0"});
    // This child has no environ file at all. Its parent is a VLC of the other session, and the
    // child must not step forward as an application in the parent's place.
    proc.add(401, "vlc", 400, 410, "/usr/bin/vlc");
    proc.add(500, "mpv", 1, 500, "/usr/bin/mpv");
    // Without a bus the display settles it, and ":0" is ours. Process 400 names the same display
    // but stays out on account of its bus.
    proc.writeEnvironment(500, {"DISPLAY=:0"});
    ApplicationCatalogue catalogue;
    LinuxWorkspace workspace(catalogue, proc.root.path().string(), false, nullptr, {},
                             {.bus = "unix:path=/run/user/1000/bus", .display = ":0"});
    using Listing = std::vector<std::pair<pid_t, std::string>>;
    EXPECT_EQ(listing(workspace.runningApplications()),
              (Listing{{300, "org.videolan.vlc"}, {500, "com.colliderli.iina"}}));
    EXPECT_EQ(workspace.applicationProcess(401), std::nullopt);
}

// The same with real processes: a program the catalogue knows, started once on this session's
// bus and once on another one.
TEST(LinuxWorkspace, TellsRealProcessesOfAnotherSessionBusApart) {
    testing_support::TemporaryDirectory folder;
    const auto sleep = testing_support::findProgram("sleep");
    ASSERT_TRUE(sleep);
    // A copy of sleep under the name vlc looks like the player by its command and its exe link. A
    // symbolic link would not do, as /proc resolves it to the real sleep.
    const auto vlc = testing_support::copyProgramAs(*sleep, folder.path() / "vlc");
    // No bus is started at either address; the test just needs the two strings to differ.
    const std::string ours = "unix:path=" + (folder.path() / "our-bus").string();
    testing_support::ChildProcess here({vlc, "60"}, {{"DBUS_SESSION_BUS_ADDRESS", ours}});
    testing_support::ChildProcess elsewhere(
        {vlc, "60"}, {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/tmp/another-session-bus"}});
    // Both run the copy before the first listing sees them.
    const auto runsTheCopy = [&](pid_t pid) {
        std::error_code error;
        // Between fork and exec a child still shows the test program as its executable, hence the
        // wait for the link to change. The overload with an error code gives an empty path when
        // the link cannot be read, which differs from the copy and leads to another try instead of
        // an exception.
        return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error) == vlc;
    };
    ASSERT_TRUE(testing_support::eventually(
        [&] { return runsTheCopy(here.pid()) && runsTheCopy(elsewhere.pid()); }));
    ApplicationCatalogue catalogue;
    LinuxWorkspace workspace(catalogue, "/proc", false, nullptr, {}, {.bus = ours});
    // Only these two count: other tests running beside this one may start players of their own.
    const auto oneOfOurs = [&](pid_t pid) { return pid == here.pid() || pid == elsewhere.pid(); };
    std::vector<pid_t> listed;
    ASSERT_TRUE(testing_support::eventually([&] {
        // Emptied on each attempt, so that what is compared in the end comes from a single
        // listing.
        listed.clear();
        for (const auto& application : workspace.runningApplications())
            if (application.bundleIdentifier == "org.videolan.vlc" && oneOfOurs(application.pid))
                listed.push_back(application.pid);
        return !listed.empty();
    })) << "the player on this session's bus was not listed";
    // Equality with a list of one also shows that the player on the other bus was left out.
    EXPECT_EQ(listed, std::vector<pid_t>{here.pid()});
}

// Processes 10 and 11 name each other as parent and 12 names itself. A walk that just followed
// parents would not return, so a failure here can show as a hang.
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

// Without the directory the answers are empty, not an exception.
TEST(LinuxWorkspace, MissingProcTreeListsNothing) {
    ApplicationCatalogue catalogue;
    LinuxWorkspace workspace(catalogue, "/nonexistent/proc", false);
    EXPECT_TRUE(workspace.runningApplications().empty());
    EXPECT_EQ(workspace.applicationProcess(1), std::nullopt);
}

TEST(ProcessTable, StatParsingToleratesOddNamesAndRejectsDamage) {
    // The line reads "42 (a) b (c) S 7 ...". The command runs from the first opening parenthesis
    // to the last closing one; stopping at the first closing one would give "a" and shift the
    // fields behind it.
    auto odd = parseStat(statLine(42, "a) b (c", 7, 99));
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->pid, 42);
    EXPECT_EQ(odd->command, "a) b (c");
    EXPECT_EQ(odd->parent, 7);
    EXPECT_EQ(odd->startTime, 99u);

    // The first five break off: before the name, inside it, or before the start time. The last two
    // go on for long enough, but one has a negative id and the other a parent that is not a
    // number.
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
    // Listing again reads only what changed and gives what a first listing gives. Other tests
    // start and end processes meanwhile, so the two are compared until they are taken between
    // such changes; a listing that goes wrong differs every time.
    bool same = false;
    // The older workspace keeps its memory through all attempts, while a new one with none is made
    // for each comparison. The two listings are taken directly after one another to leave little
    // time for changes between them. A machine that runs no known application passes with two
    // empty lists.
    for (int attempt = 0; attempt < 20 && !same; ++attempt) {
        const auto again = listing(workspace.runningApplications());
        LinuxWorkspace first(catalogue, "/proc", false);
        same = again == listing(first.runningApplications());
    }
    EXPECT_TRUE(same);
}

} // namespace

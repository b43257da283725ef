// Change reports from inotify through GIO, on real files, and the Linux services built on them:
// the login item's folder and the PATH folders the launcher looks in.
#include "platform/linux/GioFileChanges.h"

#include "platform/linux/DesktopLauncher.h"
#include "platform/linux/XdgAutostart.h"
#include "tests/support/MainContextPump.h"
#include "tests/support/ScopedVariable.h"
#include "tests/support/TemporaryDirectory.h"

#include <fstream>
#include <gtest/gtest.h>

using platform::linux_impl::DesktopLauncher;
using platform::linux_impl::GioFileChanges;
using platform::linux_impl::XdgAutostart;
using namespace testing_support;

namespace {

// Counts the reports of one watch; `reported()` waits for the next one.
class Reports {
public:
    std::function<void()> callback() {
        return [this] { ++count; };
    }
    bool reported() {
        const int before = seen;
        const bool arrived = pumpUntil([&] { return count > before; });
        // GIO may report one change as several events: take them all.
        pumpFor(0.3);
        seen = count;
        return arrived;
    }
    bool quiet() {
        pumpFor(1.2); // longer than GIO's rate limit for repeated changes
        return count == seen;
    }

    int count = 0;
    int seen = 0;
};

TEST(GioFileChanges, AFileIsWatchedFromBeforeItExistsUntilTheWatchEnds) {
    TemporaryDirectory folder;
    const auto info = folder.path() / "Contents" / "Info.json";
    std::filesystem::create_directories(info.parent_path());
    GioFileChanges changes;
    Reports reports;
    auto watch = changes.observe(info.string(), reports.callback());
    ASSERT_TRUE(watch);
    EXPECT_TRUE(reports.quiet());

    std::ofstream(info) << "{}";
    EXPECT_TRUE(reports.reported()) << "creation";
    std::ofstream(info) << R"({"NoctavelChromeStoreID": "x"})";
    EXPECT_TRUE(reports.reported()) << "a new content";
    std::ofstream(folder.path() / "Contents" / "other") << "x";
    EXPECT_TRUE(reports.quiet()) << "a file beside it is not it";
    std::filesystem::remove(info);
    EXPECT_TRUE(reports.reported()) << "removal";

    watch.reset();
    std::ofstream(info) << "{}";
    EXPECT_TRUE(reports.quiet()) << "reported after the watch ended";
}

TEST(GioFileChanges, AFolderReportsItsEntries) {
    TemporaryDirectory folder;
    const auto extension = folder.path() / "ChromeExtension";
    std::filesystem::create_directories(extension);
    Reports reports;
    auto watch = GioFileChanges().observe(extension.string(), reports.callback());
    ASSERT_TRUE(watch);
    std::ofstream(extension / "manifest.json") << "{}";
    EXPECT_TRUE(reports.reported());
    std::filesystem::remove_all(extension);
    EXPECT_TRUE(reports.reported());
}

// The autostart folder need not exist: its making, the entry written and the entry edited by
// the desktop's startup settings are all reported.
TEST(GioFileChanges, TheLoginItemReportsItsEntryFromBeforeItsFolderExists) {
    TemporaryDirectory folder;
    const auto config = folder.path() / "config";
    std::filesystem::create_directories(config);
    const auto entry = config / "autostart" / "noctavel.desktop";
    XdgAutostart item(entry, folder.path() / "noctavel");
    Reports reports;
    auto watch = item.observeStatus(reports.callback());
    ASSERT_TRUE(watch);

    std::filesystem::create_directories(entry.parent_path());
    EXPECT_TRUE(reports.reported()) << "the folder made";
    std::ofstream(entry) << "[Desktop Entry]\nType=Application\nExec=/bin/true\n";
    EXPECT_TRUE(reports.reported()) << "the entry written";
    std::ofstream(entry, std::ios::app) << "Hidden=true\n";
    EXPECT_TRUE(reports.reported()) << "the entry turned off";
}

// A program put into a folder on the PATH is reported, so a launcher's answers are looked up
// again.
TEST(GioFileChanges, TheLauncherReportsProgramsArrivingOnThePath) {
    TemporaryDirectory folder;
    const auto bin = folder.path() / "bin";
    std::filesystem::create_directories(bin);
    ScopedVariable path("PATH", bin.string() + ":" + (folder.path() / "missing").string());
    DesktopLauncher launcher;
    Reports reports;
    auto watch = launcher.observeInstalledApplications(reports.callback());
    ASSERT_TRUE(watch);
    EXPECT_TRUE(reports.quiet());
    std::ofstream(bin / "mpv") << "#!/bin/sh\n";
    EXPECT_TRUE(reports.reported());
}

} // namespace

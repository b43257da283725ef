// Starting browsers on a page: through their desktop entries, else as programs on the PATH, on
// a private data folder and PATH so that nothing installed on the machine answers.
#include "platform/linux/DesktopLauncher.h"

#include "tests/support/Eventually.h"
#include "tests/support/Files.h"
#include "tests/support/ScopedVariable.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

using platform::linux_impl::DesktopLauncher;
using namespace testing_support;

namespace {

// A program that writes how it was started, and its first argument, to the log.
std::string recorder(const std::string& how, const std::filesystem::path& log) {
    return "#!/bin/sh\nprintf '%s %s\\n' '" + how + "' \"$1\" > '" + log.string() + "'\n";
}

TEST(DesktopLauncher, OpensThePageThroughTheEntryElseTheProgramOnThePath) {
    TemporaryDirectory directory;
    const auto log = directory.path() / "started";
    // Chromium has a desktop entry; Chrome only a program on the PATH; Brave neither.
    const auto entryProgram =
        directory.write("programs/chromium-entry", recorder("entry", log), true);
    const auto entry = directory.write("data/applications/chromium.desktop",
                                       "[Desktop Entry]\nType=Application\nName=Chromium\n"
                                       "Exec=" +
                                           entryProgram.string() + " %u\n");
    const auto pathProgram =
        directory.write("bin/google-chrome-stable", recorder("path", log), true);
    std::filesystem::create_directories(directory.path() / "nothing");
    // Set before GIO first reads the entries: it keeps the folders it found.
    ScopedVariable dataHome("XDG_DATA_HOME", (directory.path() / "data").string());
    ScopedVariable dataDirs("XDG_DATA_DIRS", (directory.path() / "nothing").string());
    ScopedVariable path("PATH", (directory.path() / "bin").string());

    struct Case {
        const char* bundle;
        std::optional<std::string> location;
        const char* started; // what the log says afterwards; nothing starts when empty
    };
    // The page reaches the program as it is, though no file manager or xdg-open would take it.
    const std::string page = "chrome://extensions";
    const Case cases[] = {
        {"org.chromium.Chromium", entry.string(), "entry chrome://extensions\n"},
        {"com.google.Chrome", pathProgram.string(), "path chrome://extensions\n"},
        {"com.brave.Browser", std::nullopt, ""},
    };
    DesktopLauncher launcher;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bundle);
        std::filesystem::remove(log);
        EXPECT_EQ(launcher.applicationLocation(c.bundle), c.location);
        EXPECT_EQ(launcher.openPage(c.bundle, page), c.location.has_value());
        if (c.location)
            EXPECT_TRUE(eventually([&] { return readFile(log) == c.started; })) << readFile(log);
        else
            EXPECT_FALSE(std::filesystem::exists(log));
    }
}

} // namespace

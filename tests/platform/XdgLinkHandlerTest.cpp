/*
 * Runs XdgLinkHandler::ensure on real files in a temporary folder, then reads back the desktop
 * entry and mimeapps.list to see what it wrote or left alone. The fixture provides two runnable
 * copies of the program: moved/noctavel, which the handler is told is the running one, and
 * other/noctavel. The folder old stays empty, so a path inside it names a program that is gone. A
 * new handler is built for each ensure() call, so what carries over from one call to the next is
 * the content of the files.
 */
#include "platform/linux/XdgLinkHandler.h"

#include "tests/support/Files.h"
#include "tests/support/TemporaryDirectory.h"

#include <fstream>
#include <gtest/gtest.h>

using platform::linux_impl::XdgLinkHandler;
using testing_support::readFile;

namespace {

class LinkHandler : public ::testing::Test {
protected:
    LinkHandler() {
        std::filesystem::create_directories(dir.path() / "old");
        std::filesystem::create_directories(dir.path() / "moved");
        for (const char* copy : {"moved/noctavel", "other/noctavel"}) {
            std::filesystem::create_directories((dir.path() / copy).parent_path());
            std::ofstream(dir.path() / copy) << "#!/bin/sh\n";
            std::filesystem::permissions(dir.path() / copy, std::filesystem::perms::owner_all);
        }
    }

    // Neither this entry nor mimeapps.list exists after construction. A test that does not write
    // them first sees the state of a new user.
    std::filesystem::path entry() const { return dir.path() / "applications" / "noctavel.desktop"; }
    std::filesystem::path mimeApps() const { return dir.path() / "mimeapps.list"; }
    XdgLinkHandler handler() const {
        return XdgLinkHandler(dir.path() / "applications", mimeApps(),
                              dir.path() / "moved" / "noctavel");
    }
    // The program is quoted here and %u, the placeholder for the link, stands outside the quotes.
    // The handler must take the path out of this form to decide whether the program still exists.
    void writeEntry(const std::string& program) {
        std::filesystem::create_directories(entry().parent_path());
        std::ofstream(entry()) << "[Desktop Entry]\nType=Application\nName=Noctavel\nExec=\""
                               << program << "\" %u\nMimeType=x-scheme-handler/mirelight;\n";
    }

    testing_support::TemporaryDirectory dir;
};

TEST_F(LinkHandler, ANewUserGetsTheEntryAndTheDefault) {
    EXPECT_EQ(handler().ensure(), std::nullopt);
    const std::string text = readFile(entry());
    EXPECT_NE(text.find("Exec=" + (dir.path() / "moved" / "noctavel").string() + " %u\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("MimeType=x-scheme-handler/mirelight;\n"), std::string::npos) << text;
    // The group heading and the default are matched as adjacent lines, so the default must land
    // inside its group even when the list is made from nothing.
    EXPECT_NE(readFile(mimeApps())
                  .find("[Default Applications]\n"
                        "x-scheme-handler/mirelight=noctavel.desktop\n"),
              std::string::npos)
        << readFile(mimeApps());
}

// An installed package brings its own entry, starting the program through a link in /usr/bin:
// the user's folder gets no copy of it, yet the default still names it. An installed entry for
// another program changes nothing.
TEST_F(LinkHandler, AnInstalledEntryForThisProgramIsUsedInsteadOfACopy) {
    const auto system = dir.path() / "usr-share" / "applications";
    std::filesystem::create_directories(system);
    std::filesystem::create_directories(dir.path() / "usr-bin");
    // The link has a different path from moved/noctavel but resolves to the same file. Comparing
    // the paths as text would miss that the installed entry already starts this program.
    std::filesystem::create_symlink(dir.path() / "moved" / "noctavel",
                                    dir.path() / "usr-bin" / "noctavel");
    // Each call truncates the installed entry, so the second half of the test replaces the first
    // half's program.
    const auto installWith = [&](const std::filesystem::path& program) {
        std::ofstream(system / "noctavel.desktop")
            << "[Desktop Entry]\nType=Application\nName=Noctavel\nExec=" << program.string()
            << " %u\nMimeType=x-scheme-handler/mirelight;\n";
    };
    // The first folder in the list does not exist, so the search has to pass over it and go on to
    // the next.
    const auto withSystem = [&] {
        return XdgLinkHandler(dir.path() / "applications", mimeApps(),
                              dir.path() / "moved" / "noctavel", {dir.path() / "nowhere", system});
    };

    installWith(dir.path() / "usr-bin" / "noctavel");
    EXPECT_EQ(withSystem().ensure(), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(entry()));
    EXPECT_NE(readFile(mimeApps()).find("x-scheme-handler/mirelight=noctavel.desktop\n"),
              std::string::npos);

    // The installed entry now leads to other/noctavel, so it no longer serves this program and the
    // user's folder gets an entry of its own.
    installWith(dir.path() / "other" / "noctavel");
    EXPECT_EQ(withSystem().ensure(), std::nullopt);
    EXPECT_NE(readFile(entry()).find((dir.path() / "moved" / "noctavel").string()),
              std::string::npos);
}

TEST_F(LinkHandler, AnEntryIsRewrittenOnlyWhenItsProgramIsGone) {
    struct Case {
        const char* name;
        std::string existing; // the entry's program; empty for an unreadable file
        bool rewritten;
    };
    // Whether the named program exists decides, not whether it is this one: other/noctavel is kept
    // although the handler runs for moved/noctavel. A file that cannot be read as an entry is left
    // untouched as well.
    const std::vector<Case> cases{
        {"the folder moved", (dir.path() / "old" / "noctavel").string(), true},
        {"this copy", (dir.path() / "moved" / "noctavel").string(), false},
        {"another copy that exists", (dir.path() / "other" / "noctavel").string(), false},
        {"a file that is no entry", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.existing.empty()) {
            std::filesystem::create_directories(entry().parent_path());
            std::ofstream(entry()) << "my notes, not a desktop entry";
        } else {
            writeEntry(c.existing);
        }
        const std::string before = readFile(entry());
        const auto problem = handler().ensure();
        // Leaving a working entry alone counts as success. Only the file that is no entry is
        // reported as a problem.
        EXPECT_EQ(problem.has_value(), c.existing.empty());
        const std::string after = readFile(entry());
        EXPECT_EQ(after != before, c.rewritten) << after;
        if (c.rewritten)
            EXPECT_NE(after.find((dir.path() / "moved" / "noctavel").string()), std::string::npos);
    }
}

TEST_F(LinkHandler, ADefaultTheUserChoseStaysAndTheRestOfTheirListIsKept) {
    std::ofstream(mimeApps()) << "# mine\n[Default Applications]\n"
                                 "x-scheme-handler/mirelight=other.desktop\n"
                                 "text/plain=editor.desktop\n";
    EXPECT_EQ(handler().ensure(), std::nullopt);
    EXPECT_NE(readFile(mimeApps()).find("x-scheme-handler/mirelight=other.desktop"),
              std::string::npos);

    // This truncates the list, so the scheme has no default any more. The new line must now be
    // added while the comment and the other default stay.
    std::ofstream(mimeApps()) << "# mine\n[Default Applications]\ntext/plain=editor.desktop\n";
    EXPECT_EQ(handler().ensure(), std::nullopt);
    const std::string list = readFile(mimeApps());
    EXPECT_NE(list.find("# mine\n"), std::string::npos) << list;
    EXPECT_NE(list.find("text/plain=editor.desktop\n"), std::string::npos) << list;
    EXPECT_NE(list.find("x-scheme-handler/mirelight=noctavel.desktop\n"), std::string::npos)
        << list;
}

} // namespace

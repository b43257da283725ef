// The login item as an XDG autostart entry, on real files in a temporary configuration folder.
#include "platform/linux/XdgAutostart.h"

#include "tests/support/Files.h"
#include "tests/support/TemporaryDirectory.h"

#include <fstream>
#include <gtest/gtest.h>

using platform::LoginItemStatus;
using platform::linux_impl::XdgAutostart;
using testing_support::readFile;
using testing_support::TemporaryDirectory;

namespace {

// Parent folders are made first because an ofstream does not create them and would fail without a
// sign. The stream is a temporary, so the text is flushed and the file closed when the statement
// ends, before a caller reads it back. An existing file is truncated.
void write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

class Autostart : public ::testing::Test {
protected:
    void SetUp() override {
        program = makeProgram(folder.path() / "lib" / "Noctavel" / "Contents" / "Linux");
    }

    // The owner_all permissions include the execute bit, so the script counts as something that
    // can be started. It takes the folder as an argument so that a test can place a program under
    // an awkward path.
    static std::filesystem::path makeProgram(const std::filesystem::path& directory) {
        const auto path = directory / "noctavel";
        write(path, "#!/bin/sh\n");
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }

    // The fixture does not create config/autostart, so the first registration has to make the
    // folders too.
    std::filesystem::path entry() const {
        return folder.path() / "config/autostart/noctavel.desktop";
    }
    XdgAutostart item() const { return XdgAutostart(entry(), program); }

    TemporaryDirectory folder;
    std::filesystem::path program;
};

} // namespace

TEST_F(Autostart, EnableWritesAnEntryForTheProgramAndDisableRemovesIt) {
    auto autostart = item();
    EXPECT_EQ(autostart.status(), LoginItemStatus::notRegistered);
    ASSERT_EQ(autostart.registerItem(), std::nullopt);
    EXPECT_EQ(autostart.status(), LoginItemStatus::enabled);
    const std::string text = readFile(entry());
    EXPECT_NE(text.find("[Desktop Entry]"), std::string::npos);
    EXPECT_NE(text.find("Type=Application"), std::string::npos);
    // The newline in the pattern proves that nothing follows the path. The path is expected
    // without quotes, which holds as long as the temporary folder's own path needs none.
    EXPECT_NE(text.find("Exec=" + program.string() + "\n"), std::string::npos) << text;
    // Masking with perms::all drops the set-id and sticky bits before the comparison with 0644.
    EXPECT_EQ(std::filesystem::status(entry()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0644));
    // Nothing else is left in the folder: the entry was written through a renamed temporary.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(entry().parent_path()),
                            std::filesystem::directory_iterator()),
              1);

    ASSERT_EQ(autostart.registerItem(), std::nullopt); // again: the same entry
    ASSERT_EQ(autostart.unregisterItem(), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(entry()));
    EXPECT_EQ(autostart.status(), LoginItemStatus::notRegistered);
    EXPECT_EQ(autostart.unregisterItem(), std::nullopt); // nothing to remove
}

TEST_F(Autostart, OddProgramPathsAreQuotedSoTheEntryStartsExactlyThatProgram) {
    // The folder name mixes spaces, both kinds of quotes, $, backticks, a backslash and %. An
    // enabled status below means that the path read back from Exec leads to this existing file
    // again, so writing and reading undo each other.
    const auto odd = makeProgram(folder.path() / "it's \"odd\" $HOME `x` \\ 100% %u");
    XdgAutostart autostart(entry(), odd);
    ASSERT_EQ(autostart.registerItem(), std::nullopt);
    EXPECT_EQ(autostart.status(), LoginItemStatus::enabled) << readFile(entry());
    EXPECT_EQ(XdgAutostart::execLine("/a b/$c\"d`e\\f%g"), "\"/a b/\\$c\\\"d\\`e\\\\f%%g\"");
    // A plain path stays plain, as simple launchers read it.
    EXPECT_EQ(XdgAutostart::execLine("/opt/Noctavel/Contents/Linux/noctavel"),
              "/opt/Noctavel/Contents/Linux/noctavel");
    // A percent sign is doubled even where the path needs no quotes.
    EXPECT_EQ(XdgAutostart::execLine("/opt/100%/noctavel"), "/opt/100%%/noctavel");

    // A line break in the path would end the Exec line early, so registering has to refuse. Both
    // objects share one entry path, which lets the last check see whether the refusal touched the
    // earlier entry.
    XdgAutostart unwritable(entry(), "/tmp/line\nbreak/noctavel");
    const auto problem = unwritable.registerItem();
    ASSERT_TRUE(problem);
    EXPECT_EQ(autostart.status(), LoginItemStatus::enabled); // the entry was left alone
}

TEST_F(Autostart, EntriesFoundInPlace) {
    struct Case {
        const char* name;
        std::string text;
        LoginItemStatus status;
        bool registerReplaces; // registering succeeds and enables
    };
    const std::string exec = "Exec=\"" + program.string() + "\"\n";
    // The notFound rows fall into two groups. A readable desktop entry without a program that
    // exists may be replaced, while text that is no desktop entry is refused and kept. An entry
    // that was switched off is also kept, so registering does not overrule the user.
    const std::vector<Case> cases{
        {"ours", "[Desktop Entry]\nType=Application\n" + exec, LoginItemStatus::enabled, true},
        {"turned off by the user", "[Desktop Entry]\nType=Application\nHidden=true\n" + exec,
         LoginItemStatus::requiresApproval, false},
        {"turned off in GNOME",
         "[Desktop Entry]\nType=Application\nX-GNOME-Autostart-enabled=false\n" + exec,
         LoginItemStatus::requiresApproval, false},
        {"bundle moved away",
         "[Desktop Entry]\nType=Application\nExec=\"/nonexistent/Noctavel/noctavel\"\n",
         LoginItemStatus::notFound, true},
        {"no Exec", "[Desktop Entry]\nType=Application\n", LoginItemStatus::notFound, true},
        {"malformed", "this is not a desktop entry\n[[[", LoginItemStatus::notFound, false},
        {"no desktop-entry group", "[Something]\nExec=x\n", LoginItemStatus::notFound, false},
    };
    for (const auto& c : cases) {
        write(entry(), c.text);
        auto autostart = item();
        EXPECT_EQ(autostart.status(), c.status) << c.name;
        const auto problem = autostart.registerItem();
        EXPECT_EQ(!problem, c.registerReplaces) << c.name;
        if (c.registerReplaces) {
            EXPECT_EQ(autostart.status(), LoginItemStatus::enabled) << c.name;
        } else {
            EXPECT_FALSE(problem->empty());
            EXPECT_EQ(readFile(entry()), c.text) << c.name << ": the user's file was changed";
        }
        // Turning it off removes whatever entry is there.
        EXPECT_EQ(autostart.unregisterItem(), std::nullopt) << c.name;
        EXPECT_FALSE(std::filesystem::exists(entry())) << c.name;
    }
}

TEST_F(Autostart, FailuresSayWhy) {
    // A folder where the entry belongs.
    std::filesystem::create_directories(entry() / "inside");
    // The inner folder keeps the entry path from being an empty directory. Unregistering must
    // report a problem instead of deleting the tree, which the is_directory check confirms.
    auto autostart = item();
    EXPECT_EQ(autostart.status(), LoginItemStatus::notFound);
    auto problem = autostart.registerItem();
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find("is a folder"), std::string::npos) << *problem;
    problem = autostart.unregisterItem();
    ASSERT_TRUE(problem);
    EXPECT_TRUE(std::filesystem::is_directory(entry() / "inside"));

    // The autostart folder cannot be made: a file stands in its way.
    std::filesystem::remove_all(folder.path() / "config");
    write(folder.path() / "config" / "autostart", "a file");
    problem = item().registerItem();
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find("Cannot create the folder"), std::string::npos) << *problem;
    EXPECT_EQ(item().status(), LoginItemStatus::notRegistered);
}

TEST(AutostartLocation, FollowsTheConfigurationFolder) {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // The value is copied before setenv, which may invalidate the pointer from getenv. Afterwards
    // only whether old is null matters: it tells an unset variable from one set to an empty text.
    // The check in between is an EXPECT, so the variable is restored even when it fails.
    const std::string saved = old ? old : "";
    ::setenv("XDG_CONFIG_HOME", "/somewhere/config", 1);
    EXPECT_EQ(XdgAutostart().entry(), "/somewhere/config/autostart/noctavel.desktop");
    if (old)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

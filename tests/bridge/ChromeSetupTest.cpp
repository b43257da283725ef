/*
 * Checks how the browser's native messaging manifest gets written, at two levels. The fixture
 * tests call registerHost in this process with a made-up bundle and a temporary target, then read
 * the manifest back from disk. The registration mode tests start the application itself as a child
 * and judge it by exit status, captured output and the files it leaves. Environment serves both
 * levels: it sets the variables that choose the default directories, which the child inherits, and
 * restores them when it goes out of scope.
 */
#include "bridge/ChromeSetup.h"

#include "bridge/ChromeWire.h"
#include "tests/bridge/BridgeFixtures.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

using namespace bridge_test;
using nlohmann::json;

namespace {

// The file name has to be the host's name plus ".json", because Chrome finds a native messaging
// host by that name.
const char* manifestName = "local.noctavel.youtube.json";

// A bundle in a temporary directory with an executable host program and an information
// dictionary.
class ChromeSetupTest : public ::testing::Test {
protected:
    // The two directories are members, so they exist before this body runs. The starting bundle
    // has no store identifier and an executable host, a state in which registration succeeds; the
    // tests alter it from there.
    ChromeSetupTest() {
        std::filesystem::create_directories(bundleDirectory.path() / "Contents" / "Helpers");
        setStoreIdentifier(std::nullopt);
        writeFile(helper(), "#!/bin/sh\n");
        ::chmod(helper().c_str(), 0755);
    }

    std::filesystem::path helper() const {
        return bundleDirectory.path() / "Contents" / "Helpers" / "NoctavelChrome";
    }

    void setStoreIdentifier(std::optional<std::string> identifier) {
        json info = {{"CFBundleName", "Noctavel"}};
        if (identifier)
            info["NoctavelChromeStoreID"] = *identifier;
        writeFile(bundleDirectory.path() / "Contents" / "Info.json", info.dump());
    }

    // Opens the directory anew on every call, so a registration works with the dictionary that
    // setStoreIdentifier wrote last.
    AppBundle bundle() const { return *AppBundle::open(bundleDirectory.path()); }

    // registerHost takes the browser's data directory and adds NativeMessagingHosts itself, so
    // tests pass target.path() and look one level further down.
    std::filesystem::path manifest() const {
        return target.path() / "NativeMessagingHosts" / manifestName;
    }

    TemporaryDirectory bundleDirectory;
    TemporaryDirectory target;
};

TEST_F(ChromeSetupTest, RegisteringWritesTheManifestPrettyPrintedWithSortedKeys) {
    // The result is an optional error: an empty one means success, which is why success is
    // asserted with ASSERT_FALSE.
    auto error = ChromeSetup::registerHost(target.path(), bundle());
    ASSERT_FALSE(error) << error->description;
    std::string text = readFile(manifest());
    json written = json::parse(text);
    // Comparing parsed values ignores layout, key order and escaping, so the checks on the raw
    // text below have to cover those.
    EXPECT_EQ(written, (json{{"name", "local.noctavel.youtube"},
                             {"description", "Noctavel\u2019s YouTube playback bridge"},
                             {"path", helper().string()},
                             {"type", "stdio"},
                             {"allowed_origins", {ChromeWire::developmentOrigin}}}));
    EXPECT_NE(text.find("\n  \"allowed_origins\""), std::string::npos) << text;
    // Starting from 0 works for the first key too, because the opening brace takes that position.
    // The quotes in the search text keep a word inside a longer value from matching.
    std::size_t previous = 0;
    for (const char* key : {"allowed_origins", "description", "name", "path", "type"}) {
        std::size_t at = text.find(std::string("\"") + key + "\"");
        ASSERT_NE(at, std::string::npos) << key;
        EXPECT_GT(at, previous) << key << " out of order";
        previous = at;
    }
    // These three bytes are U+2019 in UTF-8, so the apostrophe must stand in the file as itself.
    // An escaped form would parse to the same string and pass the comparison above.
    EXPECT_NE(text.find("Noctavel\xe2\x80\x99s"), std::string::npos) << "typographic apostrophe";
}

TEST_F(ChromeSetupTest, RegisteringTwiceLeavesOneManifestWithTheSameContent) {
    ASSERT_FALSE(ChromeSetup::registerHost(target.path(), bundle()));
    std::string first = readFile(manifest());
    ASSERT_FALSE(ChromeSetup::registerHost(target.path(), bundle()));
    EXPECT_EQ(readFile(manifest()), first);
    int files = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(target.path() / "NativeMessagingHosts")) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1) << "no temporary files left behind";
}

TEST_F(ChromeSetupTest, PublishedBundleAllowsItsStoreExtension) {
    setStoreIdentifier("abcdefghijklmnopabcdefghijklmnop");
    ASSERT_FALSE(ChromeSetup::registerHost(target.path(), bundle()));
    EXPECT_EQ(json::parse(readFile(manifest()))["allowed_origins"],
              json({"chrome-extension://abcdefghijklmnopabcdefghijklmnop/"}));
    // Still 32 letters, but the last is q, outside a to p, so the origin falls back to the
    // development one. The exact comparison also shows that the second registration replaces the
    // earlier origin instead of adding to it.
    setStoreIdentifier("abcdefghijklmnopabcdefghijklmnoq");
    ASSERT_FALSE(ChromeSetup::registerHost(target.path(), bundle()));
    EXPECT_EQ(json::parse(readFile(manifest()))["allowed_origins"],
              json({ChromeWire::developmentOrigin}));
}

TEST_F(ChromeSetupTest, MissingOrNonExecutableHostFailsBeforeCreatingAnything) {
    ::chmod(helper().c_str(), 0644);
    // This directory does not exist yet, so the last check can tell whether a refused registration
    // created anything.
    auto base = target.path() / "browser";
    auto error = ChromeSetup::registerHost(base, bundle());
    ASSERT_TRUE(error);
    // The file is there and lacks only its execute bits, yet the description is the one for a
    // missing file.
    EXPECT_EQ(error->description,
              "The file couldn\u2019t be opened because it doesn\u2019t exist.");
    std::filesystem::remove(helper());
    EXPECT_TRUE(ChromeSetup::registerHost(base, bundle()));
    // Directories normally carry execute bits, so testing the permission alone would accept this
    // one.
    std::filesystem::create_directory(helper());
    EXPECT_TRUE(ChromeSetup::registerHost(base, bundle())) << "a directory is not a program";
    EXPECT_FALSE(std::filesystem::exists(base));
}

TEST_F(ChromeSetupTest, FailuresAreDescribedAndWriteNothing) {
    // A regular file stands where the browser's directory should be, so NativeMessagingHosts
    // cannot be created below it.
    writeFile(target.path() / "file", "x");
    auto error = ChromeSetup::registerHost(target.path() / "file", bundle());
    ASSERT_TRUE(error);
    EXPECT_NE(error->description.find("NativeMessagingHosts"), std::string::npos)
        << error->description;
    EXPECT_EQ(readFile(target.path() / "file"), "x");

    // A directory standing where the manifest goes: the write fails, and nothing is left over.
    std::filesystem::create_directories(manifest() / "inside");
    error = ChromeSetup::registerHost(target.path(), bundle());
    ASSERT_TRUE(error);
    EXPECT_NE(error->description.find(manifestName), std::string::npos) << error->description;
    int files = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(target.path() / "NativeMessagingHosts")) {
        (void)entry;
        ++files;
    }
    // The one entry is the directory at the manifest's name. The iterator does not descend, so
    // "inside" is not counted, while a leftover temporary file would make it 2.
    EXPECT_EQ(files, 1);
}

TEST_F(ChromeSetupTest, LinkPlantedAtTheManifestNameIsReplacedNotFollowed) {
    TemporaryDirectory elsewhere;
    auto victim = elsewhere.path() / "victim";
    // Opening the manifest's name for writing would go through the link and overwrite this text.
    writeFile(victim, "untouched");
    std::filesystem::create_directories(target.path() / "NativeMessagingHosts");
    std::filesystem::create_symlink(victim, manifest());
    ASSERT_FALSE(ChromeSetup::registerHost(target.path(), bundle()));
    EXPECT_EQ(readFile(victim), "untouched");
    EXPECT_FALSE(std::filesystem::is_symlink(manifest()));
    EXPECT_EQ(json::parse(readFile(manifest()))["name"], "local.noctavel.youtube");
}

// Sets environment variables for one test and puts the old values back.
class Environment {
public:
    void set(const char* name, std::optional<std::string> value) {
        // Only the first change of a name records the old value. A second call, as in the loop
        // over the cases below, would otherwise save a value the test had set itself.
        if (!saved_.contains(name)) {
            const char* old = std::getenv(name);
            // The text is copied because a later setenv may invalidate the pointer from getenv. An
            // empty optional remembers that the variable was unset, which differs from being set
            // to an empty string.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~Environment() {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST(ChromeSetup, DefaultDirectoriesFollowTheBrowsersConfigurationRules) {
    struct Case {
        std::optional<std::string> chromeHome, xdgHome;
        std::string chrome, chromium;
    };
    // The cases fix the precedence: CHROME_CONFIG_HOME wins over XDG_CONFIG_HOME, which wins over
    // .config in the home directory. Relative values are passed over, so the last case ends at
    // /home/u/.config although both variables are set.
    const Case cases[] = {
        {std::nullopt, std::nullopt, "/home/u/.config/google-chrome", "/home/u/.config/chromium"},
        {std::nullopt, "/x/cfg", "/x/cfg/google-chrome", "/x/cfg/chromium"},
        {"/c/home", "/x/cfg", "/c/home/google-chrome", "/c/home/chromium"},
        {"relative", "also/relative", "/home/u/.config/google-chrome", "/home/u/.config/chromium"},
    };
    Environment environment;
    environment.set("HOME", "/home/u");
    for (const auto& c : cases) {
        // Setting an absent value removes the variable, so neither the previous case nor the
        // machine running the tests can influence the result.
        environment.set("CHROME_CONFIG_HOME", c.chromeHome);
        environment.set("XDG_CONFIG_HOME", c.xdgHome);
        EXPECT_EQ(ChromeSetup::defaultDirectory(), c.chrome);
        EXPECT_EQ(ChromeSetup::chromiumDirectory(), c.chromium);
    }
}

// The application's registration mode, run as a process.
struct Run {
    // The exit code, or -1 when the program could not be started or did not exit normally.
    int status;
    std::string out;
    std::string err;
};

// Waits for the child to end and returns what it wrote. Output goes to files, not pipes, so the
// child cannot block on a full pipe while this function sits in waitpid.
Run runNoctavel(const std::vector<std::string>& arguments, const std::filesystem::path& cwd,
                const std::filesystem::path& home) {
    TemporaryDirectory outputs;
    auto outPath = outputs.path() / "out";
    auto errPath = outputs.path() / "err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // File actions run in the order they were added, and before the program is executed. The
    // output files are therefore opened first, and a relative program path would be looked up from
    // cwd.
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    std::vector<std::string> argv = {NOCTAVEL_EXECUTABLE};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // Pointers are taken once argv is complete, since growing the vector could move the strings
    // and leave them dangling.
    std::vector<char*> pointers;
    for (auto& argument : argv)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    // The child receives this process's environment, so the changes must be in place before the
    // spawn. They are undone on return.
    Environment environment;
    environment.set("HOME", home.string());
    environment.set("CHROME_CONFIG_HOME", std::nullopt);
    environment.set("XDG_CONFIG_HOME", std::nullopt);
    pid_t pid = -1;
    int spawned = ::posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return {-1, "", "spawn failed"};
    int status = 0;
    ::waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(outPath), readFile(errPath)};
}

TEST(BridgeRegistrationMode, RegistersIntoTheGivenOrDefaultDirectory) {
    TemporaryDirectory cwd;
    TemporaryDirectory home;
    auto relative = runNoctavel({"--register-chrome-bridge", "browser"}, cwd.path(), home.path());
    EXPECT_EQ(relative.status, 0) << relative.err;
    EXPECT_EQ(relative.out, "");
    EXPECT_EQ(relative.err, "");
    auto manifest = cwd.path() / "browser" / "NativeMessagingHosts" / manifestName;
    ASSERT_TRUE(std::filesystem::exists(manifest));
    // The child works out its own bundle and must write a normalised path, so the expected one is
    // normalised as well.
    EXPECT_EQ(json::parse(readFile(manifest))["path"], (std::filesystem::path(NOCTAVEL_BUNDLE_DIR) /
                                                        "Contents" / "Helpers" / "NoctavelChrome")
                                                           .lexically_normal()
                                                           .string());

    // A switch after it is taken as a relative directory; no application starts.
    auto switchAsDirectory =
        runNoctavel({"--register-chrome-bridge", "--diagnostics"}, cwd.path(), home.path());
    EXPECT_EQ(switchAsDirectory.status, 0) << switchAsDirectory.err;
    EXPECT_TRUE(std::filesystem::exists(cwd.path() / "--diagnostics" / "NativeMessagingHosts" /
                                        manifestName));

    // With nothing after the switch the default directories apply, here below the temporary home.
    auto last = runNoctavel({"--check-media", "--register-chrome-bridge"}, cwd.path(), home.path());
    EXPECT_EQ(last.status, 0) << last.err;
    EXPECT_EQ(last.out, "") << "the media check does not run";
    EXPECT_TRUE(std::filesystem::exists(home.path() / ".config" / "google-chrome" /
                                        "NativeMessagingHosts" / manifestName));
    EXPECT_FALSE(std::filesystem::exists(home.path() / ".config" / "chromium"))
        << "no Chromium data directory is made up";
}

TEST(BridgeRegistrationMode, DefaultRegistrationReachesChromiumWhenItIsThere) {
    TemporaryDirectory home;
    std::filesystem::create_directories(home.path() / ".config" / "chromium");
    auto run = runNoctavel({"--register-chrome-bridge"}, home.path(), home.path());
    EXPECT_EQ(run.status, 0) << run.err;
    for (const char* browser : {"google-chrome", "chromium"}) {
        auto manifest = home.path() / ".config" / browser / "NativeMessagingHosts" / manifestName;
        ASSERT_TRUE(std::filesystem::exists(manifest)) << browser;
        EXPECT_EQ(json::parse(readFile(manifest))["allowed_origins"],
                  json({ChromeWire::developmentOrigin}))
            << browser;
    }
}

TEST(BridgeRegistrationMode, FailureIsDescribedOnStandardErrorWithStatusOne) {
    TemporaryDirectory cwd;
    // A file blocks the directory, which makes the registration fail.
    writeFile(cwd.path() / "taken", "x");
    auto run = runNoctavel({"--register-chrome-bridge", "taken"}, cwd.path(), cwd.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    // Asserted, because back() on an empty string is undefined.
    ASSERT_FALSE(run.err.empty());
    EXPECT_EQ(run.err.back(), '\n');
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line";
    // The argument was just "taken", yet the message must contain the full path below cwd.
    EXPECT_NE(run.err.find((cwd.path() / "taken" / "NativeMessagingHosts").string()),
              std::string::npos)
        << run.err;
}

} // namespace

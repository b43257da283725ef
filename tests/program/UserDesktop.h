#pragma once

// The real program on a desktop run by an ordinary account (see DesktopAccount), as a user runs
// it: the account's session bus and audio server, a stand-in player that plays a tone, a window
// under the panel that logs the clicks it gets, and the program started from a copy the account
// can reach. Each compositor's tests fill in how to reach its display and its pointer.

#include "tests/platform/FakeSpotify.h"
#include "tests/program/ScreenTestSupport.h"
#include "tests/support/DesktopAccount.h"
#include "tests/support/TemporaryPulseServer.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>

namespace testing_support {

class UserDesktop : public ::testing::Test {
protected:
    // Why this machine cannot run such a desktop; nothing when it can.
    static std::optional<std::string> missingPeer() {
        for (const char* program : {"dbus-daemon", "setpriv", "pulseaudio"})
            if (!findProgram(program))
                return std::string(program) + " is needed (Debian dbus-daemon, util-linux, "
                                              "pulseaudio)";
        if (!FakeSpotify::python())
            return "python3 with GObject introspection (Debian python3-gi, gir1.2-gtk-3.0) is "
                   "needed";
        if (!DesktopAccount::unprivileged())
            return "running as root with no unprivileged account \"nobody\" to run the desktop as";
        return std::nullopt;
    }

    // The account's folders under a test folder everyone may pass through.
    void prepareAccount() {
        account = *DesktopAccount::unprivileged();
        using std::filesystem::perms;
        const auto& dir = home.path();
        std::filesystem::permissions(dir, perms::owner_all | perms::group_read | perms::group_exec |
                                              perms::others_read | perms::others_exec);
        account.ownDirectory(dir / "runtime", perms::owner_all);
        for (const char* sub : {"config", "cache", "data", "home", "out"})
            account.ownDirectory(dir / sub, perms::owner_all);
        executable = reachable(NOCTAVEL_EXECUTABLE, 3);
        ASSERT_FALSE(executable.empty());
    }

    // The display's variables, over the account's home.
    virtual std::map<std::string, std::string> displayEnvironment() const = 0;

    std::map<std::string, std::string>
    environment(const std::map<std::string, std::string>& extra = {}) const {
        auto variables = home.environment();
        variables["PULSE_SERVER"] =
            pulse ? pulse->address() : "unix:" + (home.path() / "no-audio-server").string();
        for (const auto& [key, value] : displayEnvironment())
            variables[key] = value;
        for (const auto& [key, value] : extra)
            variables[key] = value;
        return variables;
    }

    // A program of the build (`levels` folders up from it is the part to copy) where the
    // account can run it: a checkout under a private home (root's, in CI) is out of its reach,
    // and then that part is copied next to the test.
    std::string reachable(const std::filesystem::path& program, int levels) {
        if (account.prefix.empty() || canRun(program))
            return program.string();
        auto top = program;
        for (int i = 0; i < levels; ++i)
            top = top.parent_path();
        const auto copy = home.path() / "bundle" / top.filename();
        std::filesystem::create_directories(copy.parent_path());
        std::filesystem::copy(top, copy,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        // Whatever the umask was, everyone may read the copy and run what its owner may run.
        using std::filesystem::perms;
        const auto open = [](const std::filesystem::path& path, bool runnable) {
            std::filesystem::permissions(
                path,
                perms::group_read | perms::others_read |
                    (runnable ? perms::group_exec | perms::others_exec : perms::none),
                std::filesystem::perm_options::add);
        };
        open(home.path() / "bundle", true);
        open(copy,
             std::filesystem::is_directory(copy) ||
                 (std::filesystem::status(copy).permissions() & perms::owner_exec) != perms::none);
        if (std::filesystem::is_directory(copy))
            for (const auto& entry : std::filesystem::recursive_directory_iterator(copy))
                open(entry.path(), entry.is_directory() || (entry.status().permissions() &
                                                            perms::owner_exec) != perms::none);
        const std::string path =
            levels == 0 ? copy.string() : (copy / program.lexically_relative(top)).string();
        EXPECT_TRUE(canRun(path)) << "the desktop's user cannot run " << path;
        return path;
    }

    bool canRun(const std::filesystem::path& path) {
        return run(account.command({"/bin/sh", "-c", "test -x \"$0\"", path.string()}), {}) == 0;
    }

    // Runs a program to its end and returns its exit status.
    int run(const std::vector<std::string>& arguments,
            const std::map<std::string, std::string>& variables) {
        ChildProcess child(arguments, variables);
        return waitForExit(child.pid(), 20).value_or(-1);
    }

    // Runs a program as the account on the desktop.
    int runAsUser(const std::vector<std::string>& arguments) {
        return run(account.command(arguments), environment());
    }

    // Hands a URL to the running panel from a second process, as another program would.
    int post(const std::string& url) { return runAsUser({executable, url}); }

    void startBus() {
        bus.emplace(home.busSocket(), account.prefix, environment());
        ASSERT_TRUE(bus->ready()) << "the session bus did not start";
    }

    // The account's audio server and a player on it that plays a tone, posing as VLC over
    // MPRIS; it logs the calls it gets.
    void startPlayer() {
        pulse.emplace(std::vector<TemporaryPulseServer::Sink>{{"speakers", "Speakers"}}, account);
        ASSERT_TRUE(pulse->ready()) << "the audio server did not start";
        player.emplace(bus->address(), pulse->address(),
                       std::vector<std::string>{"--bus-name", "vlc", "--identity",
                                                "VLC media player", "--desktop-entry", "vlc"},
                       "vlc", account);
    }

    bool playerGot(const std::string& call) const {
        const auto calls = player->calls();
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }

    // A window under the panel that covers the screen and logs the clicks it gets.
    void startWindowBelow(const std::map<std::string, std::string>& extra = {}) {
        belowLog = home.path() / "out" / "below.log";
        const auto script = reachable(NOCTAVEL_FIXTURES_DIR "/desktop/below.py", 0);
        below.emplace(account.command({*FakeSpotify::python(), script, belowLog.string()}),
                      environment(extra));
        ASSERT_TRUE(
            eventually([&] { return readFile(belowLog).find("mapped") != std::string::npos; }, 20))
            << "the window below never showed";
    }

    // How many times the window below logged the line.
    int belowGot(const std::string& line) const {
        const std::string log = readFile(belowLog);
        int count = 0;
        for (size_t at = log.find(line + "\n"); at != std::string::npos;
             at = log.find(line + "\n", at + 1))
            ++count;
        return count;
    }

    // The user has agreed to the program reading and controlling other players, and has seen
    // the welcome.
    void giveConsent() {
        const auto file = home.preferences();
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << R"({"accessibilityAllowed": true})";
        account.own(file.parent_path());
        account.own(file);
    }

    // Starts the panel with its trace going to a file; returns once it has placed itself.
    void startPanel(const std::map<std::string, std::string>& extra = {}) {
        trace = home.path() / "out" / "trace.txt";
        panel.emplace(account.command(withOutputTo({executable, "--diagnostics"}, trace)),
                      environment(extra));
        ASSERT_TRUE(
            eventually([&] { return readFile(trace).find("screen: ") != std::string::npos; }, 20))
            << readFile(trace);
    }

    bool traced(const std::string& text, double seconds = 20) const {
        return eventually([&] { return readFile(trace).find(text) != std::string::npos; }, seconds);
    }

    ProgramHome home;
    DesktopAccount account;
    std::string executable;
    std::filesystem::path trace;
    std::filesystem::path belowLog;
    std::optional<PrivateSessionBus> bus;
    std::optional<TemporaryPulseServer> pulse;
    std::optional<FakeSpotify> player;
    std::optional<ChildProcess> below;
    std::optional<ChildProcess> panel;
};

} // namespace testing_support

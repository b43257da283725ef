// The real program from the build bundle on a headless sway with a private session bus, driven by
// URLs from a second process and checked by pictures of the screen taken with grim: on Wayland
// the panel is a layer-shell surface, so this is the path that shows whether it appears at all.
// sway refuses to run as root, so under root the desktop, the panel and grim run as "nobody".
#include "tests/program/ScreenTestSupport.h"

#include <fstream>
#include <gtest/gtest.h>
#include <pwd.h>

using namespace testing_support;

namespace {

// Who the desktop runs as: this user, or "nobody" when the tests run as root, since sway will
// not start as root.
struct Account {
    uid_t uid = ::getuid();
    gid_t gid = ::getgid();
    // What goes before a command to run it as this account.
    std::vector<std::string> prefix;

    static std::optional<Account> unprivileged() {
        if (::getuid() != 0)
            return Account{};
        const passwd* entry = ::getpwnam("nobody");
        const auto setpriv = findProgram("setpriv");
        if (!entry || entry->pw_uid == 0 || !setpriv)
            return std::nullopt;
        Account account{entry->pw_uid, entry->pw_gid, {}};
        account.prefix = {*setpriv, "--reuid=" + std::to_string(account.uid),
                          "--regid=" + std::to_string(account.gid), "--clear-groups", "--"};
        return account;
    }

    std::vector<std::string> command(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), prefix.begin(), prefix.end());
        return arguments;
    }
    // Makes a directory this account owns and only it may enter.
    void ownDirectory(const std::filesystem::path& path, std::filesystem::perms perms) const {
        std::filesystem::create_directories(path);
        if (::getuid() == 0 && ::chown(path.c_str(), uid, gid) != 0)
            throw std::runtime_error("cannot give " + path.string() + " to the desktop's user");
        std::filesystem::permissions(path, perms);
    }
};

class PanelWayland : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* program : {"sway", "swaybg", "grim", "dbus-daemon", "setpriv"})
            if (!findProgram(program))
                GTEST_SKIP() << program
                             << " is needed (Debian sway, grim, dbus-daemon, util-linux)";
        auto found = Account::unprivileged();
        if (!found)
            GTEST_SKIP() << "running as root, and sway refuses root: no unprivileged account "
                            "\"nobody\" to run the desktop as";
        account = *found;

        // The test's directory is traversable, the desktop user's own parts are its own.
        const auto& dir = home.path();
        std::filesystem::permissions(
            dir, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                     std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                     std::filesystem::perms::others_exec);
        account.ownDirectory(dir / "runtime", std::filesystem::perms::owner_all);
        for (const char* sub : {"config", "cache", "data", "home", "out"})
            account.ownDirectory(dir / sub, std::filesystem::perms::owner_all);
        executable = reachableExecutable();
        ASSERT_FALSE(executable.empty());

        std::ofstream(dir / "sway.conf")
            << "output HEADLESS-1 resolution " << screenWidth << "x" << screenHeight << "\n"
            << "output * bg #3366cc solid_color\n"
            << "xwayland disable\n";
        compositor.emplace(
            account.command(withOutputTo({*findProgram("sway"), "-c", (dir / "sway.conf").string()},
                                         dir / "out" / "sway.log")),
            environment({{"WLR_BACKENDS", "headless"},
                         {"WLR_LIBINPUT_NO_DEVICES", "1"},
                         {"WLR_RENDERER", "pixman"}}));
        ASSERT_TRUE(eventually([&] { return !(waylandDisplay = findWaylandSocket()).empty(); }, 20))
            << "sway did not open a Wayland socket:\n"
            << readFile(dir / "out" / "sway.log");

        bus.emplace(home.busSocket(), account.prefix, environment());
        ASSERT_TRUE(bus->ready()) << "the session bus did not start";

        // The desktop is up once the background is painted at the configured size.
        Screenshot shot;
        ASSERT_TRUE(eventually(
            [&] {
                shot = screenshot();
                return shot.complete() && shot.at(screenWidth / 2, 10).desktop();
            },
            20))
            << "no blue " << screenWidth << "x" << screenHeight
            << " desktop in grim's picture (got " << shot.width << "x" << shot.height << ")\n"
            << readFile(dir / "out" / "sway.log");
    }

    // The panel as the desktop's user can run it. A checkout under a private home (root's, in
    // CI) is out of its reach, and then the self-contained bundle is copied next to the test.
    std::string reachableExecutable() {
        if (account.prefix.empty() || canRun(NOCTAVEL_EXECUTABLE))
            return NOCTAVEL_EXECUTABLE;
        const auto bundle =
            std::filesystem::path(NOCTAVEL_EXECUTABLE) // Noctavel/Contents/Linux/noctavel
                .parent_path()
                .parent_path()
                .parent_path();
        const auto copy = home.path() / "bundle" / bundle.filename();
        std::filesystem::create_directories(copy.parent_path());
        std::filesystem::copy(bundle, copy, std::filesystem::copy_options::recursive);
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
        for (const auto& entry : std::filesystem::recursive_directory_iterator(copy.parent_path()))
            open(entry.path(), entry.is_directory() || (entry.status().permissions() &
                                                        perms::owner_exec) != perms::none);
        const std::string path =
            (copy / std::filesystem::path(NOCTAVEL_EXECUTABLE).lexically_relative(bundle)).string();
        EXPECT_TRUE(canRun(path)) << "the desktop's user cannot run " << path;
        return path;
    }

    bool canRun(const std::string& path) {
        return run(account.command({"/bin/sh", "-c", "test -x \"$0\"", path}), {}) == 0;
    }

    // sway names its socket itself; the runtime directory is private, so it is the only one.
    std::string findWaylandSocket() const {
        std::error_code ignored;
        for (const auto& entry :
             std::filesystem::directory_iterator(home.path() / "runtime", ignored)) {
            const auto name = entry.path().filename().string();
            if (name.starts_with("wayland-") && entry.is_socket(ignored))
                return name;
        }
        return {};
    }

    std::map<std::string, std::string>
    environment(const std::map<std::string, std::string>& extra = {}) const {
        auto variables = home.environment();
        for (const auto& [key, value] : std::map<std::string, std::string>{
                 {"DISPLAY", ""},
                 {"WAYLAND_DISPLAY", waylandDisplay},
                 {"SWAYSOCK", ""},
                 {"I3SOCK", ""},
                 {"PULSE_SERVER", "unix:" + (home.path() / "no-audio-server").string()},
                 {"GDK_BACKEND", "wayland"}})
            variables[key] = value;
        for (const auto& [key, value] : extra)
            variables[key] = value;
        return variables;
    }

    // Runs a program to its end and returns its exit status.
    int run(const std::vector<std::string>& arguments,
            const std::map<std::string, std::string>& variables) {
        ChildProcess child(arguments, variables);
        return waitForExit(child.pid(), 20).value_or(-1);
    }

    // Hands a URL to the running panel from a second process, as another program would.
    int post(const std::string& url) {
        return run(account.command({executable, url}), environment());
    }

    // Starts the panel with its trace going to a file.
    void startPanel() {
        trace = home.path() / "out" / "trace.txt";
        panel.emplace(account.command(withOutputTo({executable, "--diagnostics"}, trace)),
                      environment());
        ASSERT_TRUE(
            eventually([&] { return readFile(trace).find("screen: ") != std::string::npos; }, 20))
            << readFile(trace);
    }

    Screenshot screenshot() {
        const auto file = home.path() / "out" / "shot.ppm";
        std::filesystem::remove(file);
        if (run(account.command({*findProgram("grim"), "-t", "ppm", file.string()}),
                environment()) != 0)
            return {};
        return readPpm(file);
    }

    ProgramHome home;
    Account account;
    std::string executable;
    std::string waylandDisplay;
    std::filesystem::path trace;
    std::optional<ChildProcess> compositor;
    std::optional<PrivateSessionBus> bus;
    std::optional<ChildProcess> panel;
};

TEST_F(PanelWayland, LayerSurfaceShowsActivityThenAlertThenLeavesAndTheProgramEndsOnSigterm) {
    startPanel();
    const int middle = screenWidth / 2;

    // Nothing to show: the top centre is the desktop.
    Screenshot empty = screenshot();
    ASSERT_TRUE(empty.complete());
    EXPECT_LT(empty.darkShare(middle - 100, 0, middle + 100, 30), 0.05) << readFile(trace);

    // Another program posts a progress item: the compact panel, a black bar centred at the top
    // edge, with the desktop around it.
    const auto compactShown = [&](const Screenshot& shot) {
        return shot.darkShare(middle - 55, 4, middle + 55, 24) > 0.85 &&
               shot.darkShare(middle - 150, 60, middle + 150, 120) < 0.05 &&
               shot.darkShare(0, 0, 300, 200) < 0.05 &&
               shot.darkShare(screenWidth - 300, 0, screenWidth, 200) < 0.05;
    };
    ASSERT_EQ(post("mirelight://update?id=build&title=Compiling&progress=0.4"), 0);
    ASSERT_TRUE(eventually([&] { return compactShown(screenshot()); }))
        << "the compact panel did not show the activity\n"
        << readFile(trace);

    // Ending it announces the end: the alert drops the panel open, wider and deeper, still only
    // at the top centre.
    ASSERT_EQ(post("mirelight://end?id=build"), 0);
    ASSERT_TRUE(eventually([&] {
        const Screenshot shot = screenshot();
        return shot.darkShare(middle - 200, 0, middle + 200, 70) > 0.7 &&
               shot.darkShare(0, 0, 300, 200) < 0.05 &&
               shot.darkShare(middle - 200, 300, middle + 200, 400) < 0.05;
    })) << "the alert did not drop the panel open\n"
        << readFile(trace);

    // When the alert has gone nothing is left to show: the panel disappears.
    ASSERT_TRUE(eventually(
        [&] {
            const Screenshot shot = screenshot();
            return shot.complete() && shot.darkShare(middle - 200, 0, middle + 200, 90) < 0.02;
        },
        15))
        << "the panel stayed after the activity ended\n"
        << readFile(trace);

    // SIGTERM ends it cleanly, taking its socket for browser helpers with it.
    const auto port = home.path() / "runtime" / "noctavel" /
                      ("local.noctavel.youtube." + std::to_string(account.uid));
    EXPECT_TRUE(std::filesystem::exists(port));
    const pid_t shell = panel->pid();
    ::kill(shell, SIGTERM);
    EXPECT_EQ(waitForExit(shell, 20), 0) << readFile(trace);
    EXPECT_FALSE(std::filesystem::exists(port));
}

} // namespace

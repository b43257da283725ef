// Real players on a private session bus and audio server, read and controlled over MPRIS: VLC,
// and mpv with its MPRIS plugin.
#include "platform/fake/FakePlatform.h"
#include "platform/linux/LinuxClock.h"
#include "platform/linux/MprisMediaPlayers.h"
#include "players/DesktopMedia.h"
#include "tests/players/PlayersTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/TemporaryPulseServer.h"

#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

using namespace testing_support;
using platform::linux_impl::MprisMediaPlayers;
using platform::linux_impl::MprisWatcher;

namespace {

// VLC refuses to run as root: as root, VLC and its bus run as this unprivileged user (.ci/run
// creates it).
constexpr const char* peerUser = "noctavel-peer";

// Who runs VLC and its bus: the test's own user, or the peer user when the test runs as root.
struct Runner {
    uid_t uid = getuid();
    gid_t gid = getgid();
    std::string name;
    // The command prefix that switches to the user; empty for the test's own user.
    std::vector<std::string> prefix;
};

std::optional<Runner> runner() {
    const passwd* self = getpwuid(getuid());
    if (getuid() != 0)
        return self ? std::optional(Runner{.name = self->pw_name}) : std::nullopt;
    const passwd* peer = getpwnam(peerUser);
    const auto setpriv = findProgram("setpriv");
    if (!peer || !setpriv)
        return std::nullopt;
    return Runner{.uid = peer->pw_uid,
                  .gid = peer->pw_gid,
                  .name = peerUser,
                  .prefix = {*setpriv, "--reuid=" + std::to_string(peer->pw_uid),
                             "--regid=" + std::to_string(peer->pw_gid), "--clear-groups"}};
}

std::vector<std::string> joined(std::vector<std::string> first,
                                const std::vector<std::string>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// A session bus run by the runner that both the runner and the test (root may connect to any
// socket) may use.
class SharedSessionBus {
public:
    SharedSessionBus(const Runner& runner, const std::filesystem::path& directory) {
        const auto daemon = findProgram("dbus-daemon");
        if (!daemon)
            return;
        socket_ = (directory / "bus").string();
        const auto config = directory / "bus.conf";
        std::ofstream(config) << R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=)" << socket_
                              << R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user=")" << runner.name
                              << R"("/>
    <allow user="root"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
        daemon_.emplace(joined(runner.prefix, {*daemon, "--config-file=" + config.string(),
                                               "--nofork", "--nopidfile"}));
        ready_ = eventually([this] { return acceptsConnections(socket_); });
    }

    bool ready() const { return ready_; }
    std::string address() const { return "unix:path=" + socket_; }

private:
    std::string socket_;
    std::optional<ChildProcess> daemon_;
    bool ready_ = false;
};

// Two tagged minute-long tones, made once: players seek and skip MP3 files reliably.
std::optional<std::string> tones() {
    static const auto folder = [] {
        players_test::MediaRecipe recipe;
        recipe.files = {
            {"first.mp3",
             {"-f", "lavfi", "-i", "sine=frequency=440:duration=60", "-metadata",
              "title=First Tone", "-metadata", "artist=Generator", "-c:a", "libmp3lame"}},
            {"second.mp3",
             {"-f", "lavfi", "-i", "sine=frequency=880:duration=60", "-metadata",
              "title=Second Tone", "-metadata", "artist=Generator", "-c:a", "libmp3lame"}},
        };
        return players_test::madeMedia(NOCTAVEL_BUNDLE_DIR "/../test-media", "vlc-tones", recipe);
    }();
    return folder;
}

// A real player of the desktop playing the two tones, run by the peer user under root, with
// the media services of the program reading its published player.
class RealPlayerOverMpris : public ::testing::Test {
protected:
    // Prepares the user, the files and the bus; false (with the test skipped or failed) when
    // the player cannot run here.
    bool prepare(const char* program, const char* packages) {
        if (!findProgram(program) || !findProgram("ffmpeg")) {
            skipReason = std::string(program) + " and ffmpeg (Debian " + packages + ") are needed";
            return false;
        }
        if (!findProgram("dbus-daemon") || !TemporaryPulseServer::binary()) {
            skipReason = "dbus-daemon and pulseaudio are needed";
            return false;
        }
        user = runner();
        if (!user) {
            skipReason = std::string("players are run as an ordinary user, and there is no user ") +
                         peerUser + " to run them as (.ci/run creates it)";
            return false;
        }
        const auto folder = tones();
        EXPECT_TRUE(folder) << "ffmpeg could not make the test media";
        EXPECT_TRUE(pulse.ready());
        if (!folder || !pulse.ready())
            return false;

        // Everything the player touches belongs to the user that runs it.
        home = directory.path() / "home";
        std::filesystem::create_directories(home / "runtime");
        for (const char* file : {"first.mp3", "second.mp3"})
            std::filesystem::copy_file(*folder + "/" + file, directory.path() / file);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(directory.path()))
            EXPECT_EQ(::chown(entry.path().c_str(), user->uid, user->gid), 0);
        EXPECT_EQ(::chown(directory.path().c_str(), user->uid, user->gid), 0);
        std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
        // The audio server's socket is the test's: let the player's user through to it.
        std::filesystem::permissions(pulse.directory(), std::filesystem::perms::others_exec,
                                     std::filesystem::perm_options::add);

        bus.emplace(*user, directory.path());
        EXPECT_TRUE(bus->ready());
        return bus->ready();
    }

    // Starts the player as the user, and the services that read it as this application.
    void start(const std::vector<std::string>& command, const std::string& bundle,
               const std::string& name) {
        player.emplace(
            joined(user->prefix, command),
            std::map<std::string, std::string>{{"HOME", home.string()},
                                               {"XDG_RUNTIME_DIR", (home / "runtime").string()},
                                               {"XDG_CONFIG_HOME", (home / ".config").string()},
                                               {"XDG_CACHE_HOME", (home / ".cache").string()},
                                               {"DBUS_SESSION_BUS_ADDRESS", bus->address()},
                                               {"PULSE_SERVER", pulse.address()},
                                               {"DISPLAY", ""},
                                               {"WAYLAND_DISPLAY", ""}});
        ASSERT_TRUE(player->running());

        watcher.emplace(MprisWatcher::Options{.address = bus->address()});
        players.emplace(*watcher);
        auto set = platform.fakeServices();
        set.clock = &clock;
        set.mediaPlayers = &*players;
        platform::install(set);
        application = platform.workspace.add(player->pid(), bundle, name);
    }

    std::string file(const char* name) const { return (directory.path() / name).string(); }

    // Reads until the check holds: players apply commands a moment after they answer them.
    std::optional<MediaItem> readUntil(const std::function<bool(const MediaItem&)>& check) {
        std::optional<MediaItem> item;
        eventually(
            [&] {
                item = DesktopMedia::read(application);
                return item && check(*item);
            },
            20);
        return item;
    }

    std::string skipReason;
    platform::fake::FakePlatform platform;
    platform::linux_impl::LinuxClock clock;
    TemporaryDirectory directory;
    std::filesystem::path home;
    TemporaryPulseServer pulse{{{"speakers", "Speakers"}}};
    std::optional<Runner> user;
    std::optional<SharedSessionBus> bus;
    std::optional<ChildProcess> player;
    std::optional<MprisWatcher> watcher;
    std::optional<MprisMediaPlayers> players;
    platform::RunningApplication application;
};

class VlcOverMpris : public RealPlayerOverMpris {
protected:
    void SetUp() override {
        if (!prepare("vlc", "vlc-bin and vlc-plugin-base")) {
            if (!skipReason.empty())
                GTEST_SKIP() << skipReason;
            FAIL() << "the player's peers did not start";
        }
        start({*findProgram("vlc"), "-I", "dummy", "--control", "dbus", "--aout", "pulse",
               "--no-video", "--no-loop", "--no-repeat", file("first.mp3"), file("second.mp3")},
              "org.videolan.vlc", "VLC");
    }
};

TEST_F(VlcOverMpris, ReadsPausesSkipsAndSeeksVlc) {
    auto item = readUntil([](const MediaItem& item) {
        return item.title == "First Tone" && item.playing && item.duration > 0;
    });
    ASSERT_TRUE(item) << "VLC's player never showed the first file playing";
    ASSERT_EQ(item->title, "First Tone");
    EXPECT_EQ(item->bundle, "org.videolan.vlc");
    EXPECT_EQ(item->subtitle, "Generator");
    // VLC estimates an MP3's length from its bit rate, so it may say more than the 60 s.
    EXPECT_GE(item->duration, 59);
    EXPECT_LE(item->duration, 75);
    const double duration = item->duration;
    EXPECT_GT(item->remaining, 0);
    EXPECT_TRUE(item->canControl);
    ASSERT_TRUE(item->desktop);
    EXPECT_TRUE(item->desktop->seek);
    EXPECT_TRUE(item->desktop->next);
    EXPECT_TRUE(DesktopMedia::canAutomate(application, false)) << "VLC needs no connecting";

    // Pause and play again.
    ASSERT_TRUE(DesktopMedia::control(*item, PlaybackCommand::toggle, false));
    item = readUntil([](const MediaItem& item) { return !item.playing; });
    ASSERT_TRUE(item);
    EXPECT_FALSE(item->playing);
    ASSERT_TRUE(DesktopMedia::control(*item, PlaybackCommand::toggle, true));
    item = readUntil([](const MediaItem& item) { return item.playing; });
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->playing);

    // A seek is reported where VLC confirms it, and the next read shows it.
    const auto reached = DesktopMedia::seek(*item, 40);
    ASSERT_TRUE(reached) << "VLC did not confirm the seek";
    EXPECT_NEAR(*reached, 40, 1.5);
    item = readUntil(
        [&](const MediaItem& item) { return std::abs(item.remaining - (duration - 40)) < 3; });
    ASSERT_TRUE(item);
    EXPECT_NEAR(item->remaining, duration - 40, 3);

    // Next item on the two-file playlist.
    ASSERT_TRUE(DesktopMedia::control(*item, PlaybackCommand::forward, std::nullopt));
    item = readUntil([](const MediaItem& item) { return item.title == "Second Tone"; });
    ASSERT_TRUE(item);
    EXPECT_EQ(item->title, "Second Tone");
}

// mpv with Debian's MPRIS plugin is read from its published player, not as a sounding program:
// title, artist, length, controls and seek, with no IPC socket set up.
class MpvOverMpris : public RealPlayerOverMpris {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(plugin))
            GTEST_SKIP() << "mpv's MPRIS plugin (Debian mpv-mpris) is needed";
        if (!prepare("mpv", "mpv")) {
            if (!skipReason.empty())
                GTEST_SKIP() << skipReason;
            FAIL() << "the player's peers did not start";
        }
        start({*findProgram("mpv"), "--no-config", "--script=" + std::string(plugin), "--no-video",
               "--ao=pulse", "--idle=no", file("first.mp3"), file("second.mp3")},
              "com.colliderli.iina", "mpv");
    }

    static constexpr const char* plugin = "/etc/mpv/scripts/mpris.so";
};

TEST_F(MpvOverMpris, ReadsPausesSeeksAndSkipsMpv) {
    auto item = readUntil([](const MediaItem& item) {
        return item.title == "First Tone" && item.playing && item.duration > 0;
    });
    ASSERT_TRUE(item) << "mpv's player never showed the first file playing";
    EXPECT_EQ(item->bundle, "com.colliderli.iina");
    EXPECT_EQ(item->subtitle, "Generator");
    EXPECT_NEAR(item->duration, 60, 2);
    EXPECT_TRUE(item->canControl);
    ASSERT_TRUE(item->desktop);
    EXPECT_TRUE(item->desktop->seek);
    EXPECT_TRUE(item->desktop->next);
    EXPECT_TRUE(DesktopMedia::canAutomate(application, false)) << "mpv needs no consent";

    ASSERT_TRUE(DesktopMedia::control(*item, PlaybackCommand::toggle, false));
    item = readUntil([](const MediaItem& item) { return !item.playing; });
    ASSERT_TRUE(item);
    ASSERT_TRUE(DesktopMedia::control(*item, PlaybackCommand::toggle, true));
    item = readUntil([](const MediaItem& item) { return item.playing; });
    ASSERT_TRUE(item);

    const auto reached = DesktopMedia::seek(*item, 40);
    ASSERT_TRUE(reached) << "mpv did not confirm the seek";
    EXPECT_NEAR(*reached, 40, 1.5);
    item = readUntil([](const MediaItem& item) { return std::abs(item.remaining - 20) < 3; });
    ASSERT_TRUE(item);
    EXPECT_NEAR(item->remaining, 20, 3);

    ASSERT_TRUE(DesktopMedia::control(*item, PlaybackCommand::forward, std::nullopt));
    item = readUntil([](const MediaItem& item) { return item.title == "Second Tone"; });
    ASSERT_TRUE(item);
}

} // namespace

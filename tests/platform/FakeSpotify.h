#pragma once

// The stand-in Spotify client (tests/fixtures/mpris/spotify.py) run as a process named
// "spotify" (or the name given, with options that make it pose as that player) on the test's
// session bus and PulseAudio server. It logs every MPRIS call it gets.

#include "platform/linux/GLibHandles.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DesktopAccount.h"
#include "tests/support/TemporaryDirectory.h"

#include <fstream>
#include <sstream>

namespace testing_support {

class FakeSpotify {
public:
    static std::optional<std::string> python() {
        auto found = findProgram("python3");
        if (found && std::system((*found + " -c 'import gi' 2>/dev/null").c_str()) != 0)
            return std::nullopt;
        return found;
    }

    // It runs as the account (the test's own when none is given), on that account's bus and
    // audio server.
    FakeSpotify(const std::string& busAddress, const std::string& pulseServer,
                const std::vector<std::string>& options = {}, const std::string& name = "spotify",
                const DesktopAccount& account = DesktopAccount{}) {
        const auto program = directory_.path() / "bin" / name;
        account.ownDirectory(directory_.path(), std::filesystem::perms::owner_all);
        account.ownDirectory(program.parent_path(), std::filesystem::perms::owner_all);
        // A script of its own under the name, so /proc shows "spotify".
        std::ofstream copy(program);
        copy << "#!" << python().value_or("/usr/bin/python3") << "\n"
             << std::ifstream(NOCTAVEL_FIXTURES_DIR "/mpris/spotify.py").rdbuf();
        copy.close();
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        account.own(program);
        log_ = directory_.path() / "calls.log";
        times_ = directory_.path() / "times.log";
        std::vector<std::string> arguments{program.string(), "--log", log_.string(), "--times",
                                           times_.string()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        busAddress_ = busAddress;
        process_.emplace(account.command(arguments), std::map<std::string, std::string>{
                                                         {"DBUS_SESSION_BUS_ADDRESS", busAddress},
                                                         {"PULSE_SERVER", pulseServer}});
    }

    pid_t pid() const { return process_->pid(); }
    // Ends it as a crash would.
    void kill() { process_->stop(SIGKILL); }

    // Where it is playing now, in seconds, as it answers itself; -1 when it does not answer.
    double position() const { return call("Get", g_variant_new("(ss)", player, "Position")); }

    // Jumps to the position, as a seek from another program would; true once it has answered.
    bool setPosition(const std::string& trackPath, double seconds) const {
        return call("SetPosition",
                    g_variant_new("(ox)", trackPath.c_str(),
                                  static_cast<gint64>(seconds * 1'000'000)),
                    player) == 0;
    }

    // Calls one of its player methods without arguments ("Next", "PlayPause"); true once it has
    // answered.
    bool press(const char* method) const { return call(method, g_variant_new("()"), player) == 0; }

    // The calls it got, one line each ("PlayPause", "Seek 5000000").
    std::vector<std::string> calls() const {
        std::vector<std::string> lines;
        std::ifstream file(log_);
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
        return lines;
    }

    // The same calls with the time each arrived, on the steady clock in seconds.
    std::vector<std::pair<double, std::string>> timedCalls() const {
        std::vector<std::pair<double, std::string>> calls;
        std::ifstream file(times_);
        double at = 0;
        for (std::string call; file >> at && std::getline(file >> std::ws, call);)
            calls.emplace_back(at, call);
        return calls;
    }

private:
    static constexpr const char* player = "org.mpris.MediaPlayer2.Player";

    // One call on a connection of its own; a boxed int64 answer in seconds, 0 for an empty one,
    // -1 for none.
    double call(const char* method, GVariant* arguments,
                const char* interface = "org.freedesktop.DBus.Properties") const {
        using platform::linux_impl::ObjectPtr;
        using platform::linux_impl::VariantPtr;
        VariantPtr owned(g_variant_ref_sink(arguments));
        ObjectPtr<GDBusConnection> connection(g_dbus_connection_new_for_address_sync(
            busAddress_.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr));
        if (!connection)
            return -1;
        VariantPtr reply(
            g_dbus_connection_call_sync(connection.get(), "org.mpris.MediaPlayer2.spotify",
                                        "/org/mpris/MediaPlayer2", interface, method, owned.get(),
                                        nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr));
        if (!reply)
            return -1;
        if (g_variant_n_children(reply.get()) != 1)
            return 0;
        VariantPtr boxed(g_variant_get_child_value(reply.get(), 0));
        VariantPtr value(g_variant_get_variant(boxed.get()));
        return static_cast<double>(g_variant_get_int64(value.get())) / 1e6;
    }

    std::string busAddress_;
    TemporaryDirectory directory_;
    std::filesystem::path log_;
    std::filesystem::path times_;
    std::optional<ChildProcess> process_;
};

} // namespace testing_support

#pragma once

// The controller reading the stand-in Spotify through the real Linux media services: a private
// session bus and audio server, the MPRIS watcher, the accessibility elements made from it, the
// audio server's sounding processes and the real clock and queues. Only the panel, screens and
// other desktop pieces are fakes. Every user drives the GLib main loop with pumpUntil().

#include "app/NotchApp.h"
#include "platform/fake/FakePlatform.h"
#include "platform/linux/LinuxPlatform.h"
#include "tests/app/NotchAppTestSupport.h"
#include "tests/platform/DesktopTestSupport.h"
#include "tests/platform/FakeSpotify.h"
#include "tests/support/ScopedVariable.h"
#include "tests/support/TemporaryPulseServer.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>

namespace testing_support {

class SpotifyDesktop {
public:
    // Why the peers cannot run here, if they cannot.
    static std::optional<std::string> missingPeer() {
        if (!PrivateSessionBus::binary())
            return "dbus-daemon (Debian dbus-daemon) is needed";
        if (!TemporaryPulseServer::binary())
            return "pulseaudio (Debian pulseaudio) is needed";
        if (!FakeSpotify::python())
            return "python3 with GObject introspection (Debian python3-gi) is needed";
        return std::nullopt;
    }

    // Starts the peers and the stand-in Spotify (with its options); start() launches the
    // controller.
    explicit SpotifyDesktop(const std::vector<std::string>& spotifyOptions = {}) {
        if (!bus.ready() || !pulse.ready())
            return;
        environment_.emplace_back("DBUS_SESSION_BUS_ADDRESS", bus.address());
        environment_.emplace_back("PULSE_SERVER", pulse.address());
        environment_.emplace_back("XDG_CONFIG_HOME", (home.path() / "config").string());
        environment_.emplace_back("XDG_CACHE_HOME", (home.path() / "cache").string());
        environment_.emplace_back("GSETTINGS_BACKEND", "memory");
        environment_.emplace_back("DISPLAY", std::nullopt);
        environment_.emplace_back("WAYLAND_DISPLAY", std::nullopt);
        spotify.emplace(bus.address(), pulse.address(), spotifyOptions);
    }

    ~SpotifyDesktop() {
        app.reset();
        linux_.reset();
    }

    SpotifyDesktop(const SpotifyDesktop&) = delete;
    SpotifyDesktop& operator=(const SpotifyDesktop&) = delete;

    bool peersReady() const { return bus.ready() && pulse.ready() && spotify.has_value(); }

    // The Linux media services over the fakes, with the user's consent to reading other
    // players given.
    void installServices() {
        linux_.emplace(home.path() / "config" / "defaults.json");
        const auto real = linux_->services();
        auto set = fake.fakeServices();
        set.clock = real.clock;
        set.dispatch = real.dispatch;
        set.defaults = real.defaults;
        set.workspace = real.workspace;
        set.accessibility = real.accessibility;
        set.audioSystem = real.audioSystem;
        set.textComparison = real.textComparison;
        set.playbackNotifications = real.playbackNotifications;
        set.mediaKeys = real.mediaKeys;
        set.appleEvents = real.appleEvents;
        platform::install(set);
        fake.screens.list = {app_test::plainScreen()};
        set.defaults->setValue("accessibilityAllowed", true);
        set.defaults->setValue("didShowWelcome", true);
    }

    // The services, and the controller launched on them.
    void start() {
        installServices();
        app = NotchApp::make({"noctavel"});
        app->didFinishLaunching();
    }

    // What the panel shows now.
    const std::optional<MediaItem>& shown() const { return app->notch().media(); }

    bool shows(const std::string& title) const {
        const auto item = shown();
        return item && item->title == title;
    }

    PrivateSessionBus bus;
    TemporaryPulseServer pulse{{{"speakers", "Speakers"}}};
    TemporaryDirectory home;
    std::optional<FakeSpotify> spotify;
    platform::fake::FakePlatform fake;
    std::shared_ptr<NotchApp> app;

private:
    std::deque<ScopedVariable> environment_;
    std::optional<platform::linux_impl::LinuxPlatform> linux_;
};

} // namespace testing_support

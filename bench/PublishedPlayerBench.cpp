// MediaSource::read() against the Linux services while a program sounds and publishes an MPRIS
// player on a private session bus: the item comes from the player. Needs pulseaudio,
// dbus-daemon and python3-gi (the stand-in player).

#include "media/MediaSource.h"
#include "platform/fake/FakePlatform.h"
#include "platform/linux/LinuxClock.h"
#include "platform/linux/LinuxMediaServices.h"
#include "tests/platform/FakeSpotify.h"
#include "tests/support/Eventually.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/ScopedVariable.h"
#include "tests/support/TemporaryPulseServer.h"

#include <benchmark/benchmark.h>

using namespace testing_support;

namespace {

void MediaSourceReadWithAnMprisPlayerSounding(benchmark::State& state) {
    if (!TemporaryPulseServer::binary() || !PrivateSessionBus::binary() || !FakeSpotify::python()) {
        state.SkipWithError("pulseaudio, dbus-daemon and python3-gi are needed");
        return;
    }
    TemporaryPulseServer server({{"speakers", "Speakers"}});
    PrivateSessionBus bus;
    if (!server.ready() || !bus.ready()) {
        state.SkipWithError("the audio server or the bus did not start");
        return;
    }
    ScopedVariable pulse("PULSE_SERVER", server.address());
    ScopedVariable session("DBUS_SESSION_BUS_ADDRESS", bus.address());
    // A player the desktop knows only by the desktop entry its player names, sounding from its
    // own process.
    FakeSpotify player(bus.address(), server.address(),
                       {"--bus-name", "rhythmbox", "--identity", "Rhythmbox", "--desktop-entry",
                        "org.gnome.Rhythmbox3"},
                       "rhythmbox");
    platform::fake::FakePlatform fake;
    platform::linux_impl::LinuxMediaServices::Options options;
    options.useDisplay = false;
    platform::linux_impl::LinuxMediaServices media(options);
    platform::linux_impl::LinuxClock clock;
    auto set = fake.fakeServices();
    media.addTo(set);
    set.clock = &clock;
    platform::install(set);
    MediaSource source;
    const bool shown = eventually(
        [&] {
            const auto item = source.read();
            return item && item->desktop && item->bundle == "org.gnome.Rhythmbox3";
        },
        20);
    if (!shown) {
        state.SkipWithError("the player was never read from its MPRIS player");
        return;
    }
    for (auto _ : state) {
        auto item = source.read();
        benchmark::DoNotOptimize(item);
    }
}
BENCHMARK(MediaSourceReadWithAnMprisPlayerSounding)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

} // namespace

BENCHMARK_MAIN();

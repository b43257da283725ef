// From a player's PropertiesChanged on a private session bus to the watcher's refreshed
// snapshot and to Spotify's posted user info. Needs dbus-daemon.

#include "platform/linux/LinuxClock.h"
#include "platform/linux/MprisWatcher.h"
#include "platform/linux/SpotifyMprisNotifications.h"
#include "tests/platform/DesktopTestSupport.h"
#include "tests/platform/ScriptedMprisPlayer.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>

using platform::UserInfo;
using platform::linux_impl::monotonicSeconds;
using platform::linux_impl::MprisPlayerSnapshot;
using platform::linux_impl::MprisWatcher;
using platform::linux_impl::SpotifyMprisNotifications;
using namespace testing_support;

namespace {

void PropertiesChangedToPostedUserInfo(benchmark::State& state) {
    if (!PrivateSessionBus::binary()) {
        state.SkipWithError("dbus-daemon is needed");
        return;
    }
    PrivateSessionBus bus;
    ScriptedMprisPlayer player(bus.address());
    player.trackId = "/com/spotify/track/4uLU6hMCjMI75M1A2tKUQC";
    player.service.own(SpotifyMprisNotifications::busName);
    MprisWatcher watcher(MprisWatcher::Options{.address = bus.address()});
    // -1 matches no title, as numbering starts at 1. Both values are declared before the observers
    // that write to them through references, and so outlive them.
    std::atomic<int> snapshotTitle = -1;
    std::atomic<int> postedTitle = -1;
    auto observation = watcher.observe([&](const std::string&, const MprisPlayerSnapshot* seen) {
        // The snapshot pointer can be null. The prefix test also guards std::stoi, which throws on
        // text without a number; "Title 17" gives 17 after its first 6 characters.
        if (seen && seen->metadata.title.starts_with("Title "))
            snapshotTitle = std::stoi(seen->metadata.title.substr(6));
    });
    SpotifyMprisNotifications notifications(watcher, [&](const UserInfo& info) {
        const auto name = info.find("Name");
        if (name != info.end() && std::get<std::string>(name->second).starts_with("Title "))
            postedTitle = std::stoi(std::get<std::string>(name->second).substr(6));
    });
    // The first change may be sent only once the watcher knows the player; otherwise the loop
    // would time the discovery as well.
    if (!pumpUntil(
            [&] { return watcher.player(SpotifyMprisNotifications::busName).has_value(); })) {
        state.SkipWithError("the player was not seen");
        return;
    }

    int title = 0;
    std::vector<double> times;
    for (auto _ : state) {
        ++title;
        // A new number for each change lets the loop tell this change from a late report of an
        // earlier one.
        player.title = "Title " + std::to_string(title);
        const double start = monotonicSeconds();
        player.changed(
            properties({{"Metadata", metadata(player.trackId, player.title, player.length)}}));
        // The player answers the position read that a new track brings, as it would.
        while (postedTitle.load() != title && monotonicSeconds() - start < 5)
            g_main_context_iteration(nullptr, FALSE);
        const double took = monotonicSeconds() - start;
        // Only the posted title is waited for. The snapshot must hold the same number by then, so
        // a post that overtakes the watcher's observer fails the run.
        if (postedTitle.load() != title || snapshotTitle.load() != title) {
            state.SkipWithError("a change was lost");
            return;
        }
        times.push_back(took);
        // Manual timing takes seconds, and this value leaves out the making of the title and the
        // checks.
        state.SetIterationTime(took);
    }
    std::sort(times.begin(), times.end());
    // With 200 sorted times this is index 100, the upper of the two middle values. A failed change
    // returns earlier, so the list is not empty here.
    state.counters["median_ms"] = times[times.size() / 2] * 1000;
    state.counters["slowest_ms"] = times.back() * 1000;
}
// The fixed count gives the median and the slowest time the same number of samples on every run.
BENCHMARK(PropertiesChangedToPostedUserInfo)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);

} // namespace

BENCHMARK_MAIN();

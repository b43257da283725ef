/*
 * Finds the application behind the sound by joining three sources: the audio system's processes,
 * the workspace's running applications and the players published on the desktop. activePlayer
 * takes the processes in the order given and tries all its tests on one before moving to the next,
 * so an early process matched by the last test beats a later one matched by the first. Nothing is
 * kept between calls.
 */
#include "media/AudioStatus.h"
#include "model/PlayerBundles.h"
#include "platform/Services.h"
#include "players/PublishedPlayers.h"

#include <algorithm>

namespace AudioStatus {

namespace {

// The pointer returned points into the caller's vector, so it must not outlive that vector.
// Terminated entries are skipped, and null means no match.
const platform::RunningApplication*
applicationWithPid(const std::vector<platform::RunningApplication>& applications, pid_t pid) {
    for (const auto& application : applications)
        if (application.pid == pid && !application.terminated)
            return &application;
    return nullptr;
}

// Accepts null and applications without an identifier, answering false, so lookups can be passed
// straight in.
bool bundleIn(const platform::RunningApplication* application,
              const std::set<std::string, std::less<>>& bundles) {
    return application && application->bundleIdentifier &&
           bundles.contains(*application->bundleIdentifier);
}

// A browser's helper processes carry the browser's identity followed by ".helper".
bool isBrowserOrItsHelper(const std::string& browser, const std::string& identity) {
    if (identity == browser)
        return true;
    // The dot matters: for "com.google.Chrome", "com.google.Chrome.helper.Renderer" matches but
    // "com.google.Chrome.beta" does not.
    const std::string helperPrefix = browser + ".helper";
    return identity.starts_with(helperPrefix);
}

std::optional<platform::RunningApplication>
browserForIdentity(const std::vector<platform::RunningApplication>& applications,
                   const std::string& identity) {
    for (const auto& application : applications) {
        // bundleIn must come first, as it establishes that the identifier dereferenced next is
        // present.
        if (!application.terminated && bundleIn(&application, PlayerBundles::browsers()) &&
            isBrowserOrItsHelper(*application.bundleIdentifier, identity))
            return application;
    }
    return std::nullopt;
}

bool ownsPlayer(platform::AudioSystem& audio, pid_t owner, pid_t sounding,
                const platform::MediaPlayer& player) {
    // A player without a real process id cannot be tied to the sound.
    if (player.pid <= 0)
        return false;
    // The direct comparisons come first, so the audio system is asked only when both fail. An
    // absent answer never equals the owner.
    return player.pid == sounding || player.pid == owner ||
           audio.responsibleProcess(player.pid) == owner;
}

// A sounding program that publishes a player on the desktop says that it is one: the
// application that owns the player, named by the player's desktop entry when the desktop does
// not know the program as an application. Music is never read this way.
std::optional<platform::RunningApplication>
publishingApplication(const std::vector<platform::RunningApplication>& applications,
                      pid_t sounding) {
    auto& services = platform::services();
    if (!services.mediaPlayers)
        return std::nullopt;
    // When the system names no responsible process, the sounding process stands as its own owner.
    // The audio system is used unchecked here because activePlayer has already tested it.
    const pid_t owner = services.audioSystem->responsibleProcess(sounding).value_or(sounding);
    std::optional<platform::MediaPlayer> chosen;
    for (auto& player : services.mediaPlayers->players()) {
        if (!ownsPlayer(*services.audioSystem, owner, sounding, player))
            continue;
        // One owner may publish several players; the first is held until preferred() picks another
        // over it.
        if (!chosen || PublishedPlayers::preferred(player, *chosen))
            chosen = std::move(player);
    }
    if (!chosen)
        return std::nullopt;
    std::optional<platform::RunningApplication> application;
    // The running application wins if it has an identifier. Otherwise an application is made up
    // from the player, carrying the player's process id, which may differ from the owner's.
    if (const auto* known = applicationWithPid(applications, owner);
        known && known->bundleIdentifier)
        application = *known;
    else if (chosen->bundleIdentifier)
        application = platform::RunningApplication{.pid = chosen->pid,
                                                   .bundleIdentifier = chosen->bundleIdentifier,
                                                   .localizedName = chosen->name};
    if (!application || application->bundleIdentifier == PlayerBundles::music)
        return std::nullopt;
    return application;
}

} // namespace

std::optional<platform::RunningApplication> activePlayer() {
    auto& services = platform::services();
    if (!services.audioSystem || !services.workspace)
        return std::nullopt;
    const auto processes = services.audioSystem->processes();
    if (processes.empty())
        return std::nullopt;
    // One snapshot serves the whole loop; the pointers below refer into it, and results are
    // returned as copies.
    const auto applications = services.workspace->runningApplications();
    for (const auto& process : processes) {
        if (!process.producingOutput || process.pid <= 0)
            continue;
        const auto* own = applicationWithPid(applications, process.pid);
        if (bundleIn(own, PlayerBundles::players()))
            return *own;
        auto responsible = services.audioSystem->responsibleProcess(process.pid);
        // A process responsible for itself was already looked up as `own`.
        if (responsible && *responsible != process.pid) {
            const auto* owner = applicationWithPid(applications, *responsible);
            // Only browsers are accepted through the responsible process here; other owners can
            // still be found by the published player test below.
            if (bundleIn(owner, PlayerBundles::browsers()))
                return *owner;
        }
        // Covers helpers whose responsible process is unknown or is not a listed browser, going by
        // the identity alone.
        if (process.bundleIdentifier) {
            if (auto browser = browserForIdentity(applications, *process.bundleIdentifier))
                return browser;
        }
        if (auto published = publishingApplication(applications, process.pid))
            return published;
    }
    return std::nullopt;
}

bool isPlaying(pid_t pid) {
    auto* audio = platform::services().audioSystem;
    if (!audio)
        return false;
    const auto processes = audio->processes();
    // A process id the audio system does not list gives false, as does a listed one that is
    // silent.
    return std::any_of(processes.begin(), processes.end(), [pid](const auto& process) {
        return process.pid == pid && process.producingOutput;
    });
}

std::optional<pid_t> responsibleProcess(pid_t pid) {
    auto* audio = platform::services().audioSystem;
    if (!audio)
        return std::nullopt;
    return audio->responsibleProcess(pid);
}

} // namespace AudioStatus

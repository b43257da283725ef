#include "players/DesktopMedia.h"

#include "model/PlayerBundles.h"
#include "platform/Services.h"
#include "players/IINAMedia.h"
#include "players/PublishedPlayers.h"
#include "players/ScriptPlayer.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace DesktopMedia {

namespace {

constexpr platform::FourCharCode coreSuite = platform::fourCharCode("aevt");
constexpr platform::FourCharCode getData = platform::fourCharCode("getd");
// A seek is confirmed by reading the position back a few times, a moment apart.
constexpr int seekReadBacks = 4;
constexpr platform::Seconds seekReadBackPause{0.06};
constexpr double seekTolerance = 1.5;
// The identities of the items read from players that publish themselves.
constexpr std::string_view publishedPrefix = "mpris:";

bool connected(std::string_view bundleIdentifier) {
    auto* defaults = platform::services().defaults;
    if (!defaults)
        return false;
    auto flag = defaults->value(connectionKey(bundleIdentifier));
    return flag && flag->is_boolean() && flag->get<bool>();
}

std::optional<platform::RunningApplication> firstRunning(std::string_view bundleIdentifier) {
    auto* workspace = platform::services().workspace;
    if (!workspace)
        return std::nullopt;
    for (auto& application : workspace->runningApplications())
        if (!application.terminated && application.bundleIdentifier == bundleIdentifier)
            return application;
    return std::nullopt;
}

// The scriptable player that still plays the item and may be scripted; absent otherwise (the
// player has moved on, quit, or we lost permission).
std::optional<ScriptPlayer> playerStillPlaying(const MediaItem& item) {
    auto application = firstRunning(item.bundle);
    if (!application || !canAutomate(*application, false))
        return std::nullopt;
    ScriptPlayer player{*application};
    if (player.identity() != item.identity)
        return std::nullopt;
    return player;
}

struct CommandEvent {
    platform::FourCharCode eventClass;
    platform::FourCharCode eventID;
};

CommandEvent musicCommand(const MediaItem& item, PlaybackCommand command,
                          std::optional<bool> play) {
    constexpr auto hook = platform::fourCharCode("hook");
    switch (command) {
    case PlaybackCommand::back:
        return {hook, platform::fourCharCode("Prev")};
    case PlaybackCommand::forward:
        return {hook, platform::fourCharCode("Next")};
    case PlaybackCommand::toggle:
        break;
    }
    bool wished = play.value_or(!item.playing);
    return {hook, platform::fourCharCode(wished ? "Play" : "Paus")};
}

CommandEvent vlcCommand(PlaybackCommand command) {
    constexpr auto suite = platform::fourCharCode("VLC#");
    switch (command) {
    case PlaybackCommand::back:
        return {suite, platform::fourCharCode("VLC3")};
    case PlaybackCommand::forward:
        return {suite, platform::fourCharCode("VLC4")};
    case PlaybackCommand::toggle:
        break;
    }
    return {suite, platform::fourCharCode("VLC1")};
}

// Spotify has a reader of its own, and Music is only ever scripted.
bool readsPublishedPlayer(std::string_view bundle) {
    return bundle != PlayerBundles::music && bundle != PlayerBundles::spotify;
}

// How much an item tells and lets the user do: a title of its own, artists, a length,
// artwork, controls.
int richness(const MediaItem& item) {
    return !item.title.empty() + !item.subtitle.empty() + (item.duration > 0) +
           (item.artworkURL || item.localArtworkURL) + item.canControl +
           (item.desktop && item.desktop->next) + (item.desktop && item.desktop->seek);
}

// Of the two readings of one player (mpv through its published player and through its IPC
// socket), the one that tells more; the published one when they tell as much, since it needs
// no socket set up.
std::optional<MediaItem> richer(std::optional<MediaItem> published,
                                std::optional<MediaItem> socket) {
    if (!published)
        return socket;
    if (!socket)
        return published;
    return richness(*socket) > richness(*published) ? socket : published;
}

} // namespace

bool isPublished(const MediaItem& item) {
    return item.identity.starts_with(publishedPrefix);
}

const std::set<std::string, std::less<>>& bundles() {
    static const std::set<std::string, std::less<>> all{std::string(PlayerBundles::music),
                                                        std::string(PlayerBundles::vlc),
                                                        std::string(PlayerBundles::iina)};
    return all;
}

std::string connectionKey(std::string_view bundleIdentifier) {
    return "automationConnection." + std::string(bundleIdentifier);
}

void beginConnection(std::string_view bundleIdentifier) {
    if (auto* defaults = platform::services().defaults)
        defaults->setValue(connectionKey(bundleIdentifier), true);
}

bool canAutomate(const platform::RunningApplication& application, bool prompt) {
    // A player that publishes itself needs no permission: it offers its controls to anyone.
    if (application.bundleIdentifier && readsPublishedPlayer(*application.bundleIdentifier) &&
        PublishedPlayers::playerOf(application))
        return true;
    auto* events = platform::services().appleEvents;
    return events && events->permissionToAutomate(application.pid, coreSuite, getData, prompt) ==
                         platform::appleEventStatus::noError;
}

std::optional<MediaItem> read(const platform::RunningApplication& application) {
    if (!application.bundleIdentifier)
        return std::nullopt;
    const std::string& bundle = *application.bundleIdentifier;
    if (bundle == PlayerBundles::iina)
        return richer(PublishedPlayers::read(application), IINAMedia().read());
    if (readsPublishedPlayer(bundle)) {
        if (auto item = PublishedPlayers::read(application))
            return item;
    }
    if (bundle != PlayerBundles::music && bundle != PlayerBundles::vlc)
        return std::nullopt;
    // A player the user never connected is left alone even when we could script it.
    if (!connected(bundle) || !canAutomate(application, false))
        return std::nullopt;
    return ScriptPlayer{application}.read();
}

bool control(const MediaItem& item, PlaybackCommand command, std::optional<bool> play) {
    if (isPublished(item))
        return PublishedPlayers::control(item, command, play);
    if (item.bundle == PlayerBundles::iina)
        return IINAMedia().control(item, command, play);
    auto player = playerStillPlaying(item);
    if (!player)
        return false;
    if (player->isMusic()) {
        auto event = musicCommand(item, command, play);
        return player->command(event.eventClass, event.eventID);
    }
    if (command == PlaybackCommand::toggle && play) {
        // VLC only toggles: leave it alone when it already is where the user wants it.
        auto playing = player->get(platform::fourCharCode("AAPL"));
        if (playing && playing->booleanValue().value_or(false) == *play)
            return true;
    }
    auto event = vlcCommand(command);
    return player->command(event.eventClass, event.eventID);
}

std::optional<double> seek(const MediaItem& item, double seconds) {
    if (!std::isfinite(seconds))
        return std::nullopt;
    if (isPublished(item))
        return PublishedPlayers::seek(item, seconds);
    if (item.bundle == PlayerBundles::iina)
        return IINAMedia().seek(item, seconds);
    auto player = playerStillPlaying(item);
    if (!player)
        return std::nullopt;
    auto position = platform::fourCharCode(player->isMusic() ? "pPos" : "AACT");
    double target = seconds;
    platform::AppleEventDescriptor value = platform::AppleEventDescriptor::real(seconds);
    if (!player->isMusic()) {
        // VLC takes whole seconds; halves round away from zero.
        target = std::round(seconds);
        value = platform::AppleEventDescriptor::int32(static_cast<std::int32_t>(target));
    }
    if (!player->set(position, value))
        return std::nullopt;
    auto* clock = platform::services().clock;
    for (int attempt = 0; attempt < seekReadBacks; ++attempt) {
        if (attempt > 0 && clock)
            clock->sleep(seekReadBackPause);
        auto reading = player->get(position);
        auto now = reading ? reading->doubleValue() : std::nullopt;
        if (now && std::abs(*now - target) < seekTolerance)
            return std::max(0.0, std::min(*now, item.duration));
    }
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> musicArtwork(const std::string& identity) {
    auto application = firstRunning(PlayerBundles::music);
    if (!application || !canAutomate(*application, false) ||
        application->bundleIdentifier != PlayerBundles::music)
        return std::nullopt;
    ScriptPlayer player{*application};
    if (player.identity() != identity)
        return std::nullopt;
    auto raw =
        player.get(platform::fourCharCode("pRaw"), ScriptPlayer::firstArtworkOfCurrentTrack());
    if (!raw)
        return std::nullopt;
    return raw->data();
}

} // namespace DesktopMedia

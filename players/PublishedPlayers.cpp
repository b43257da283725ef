#include "players/PublishedPlayers.h"

#include "platform/Services.h"
#include "players/DesktopTimeline.h"
#include "players/LocalFile.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace PublishedPlayers {

namespace {

using platform::MediaPlayer;
using platform::MediaPlayerCommand;

// How long a command may wait for the player.
constexpr double callTimeout = 1.0;
// A seek is confirmed by asking the player for its position a few times, a moment apart: a
// player may move there only after it has answered the call.
constexpr int seekReadBacks = 5;
constexpr platform::Seconds seekReadBackPause{0.1};
constexpr double seekTolerance = 1.5;

bool owns(const platform::RunningApplication& application, const MediaPlayer& player) {
    if (player.pid <= 0)
        return false;
    if (player.pid == application.pid)
        return true;
    auto* audio = platform::services().audioSystem;
    return audio && audio->responsibleProcess(player.pid) == application.pid;
}

double mediaTime() {
    auto* clock = platform::services().clock;
    return clock ? clock->mediaTime() : 0;
}

// Seconds into the item at `now`: the last reading running on at the rate while playing.
double elapsed(const MediaPlayer& player, double now) {
    if (!player.positionMicroseconds || *player.positionMicroseconds < 0)
        return 0;
    double seconds = static_cast<double>(*player.positionMicroseconds) / 1e6;
    if (player.playing() && std::isfinite(player.rate) && player.rate > 0)
        seconds += std::max(now - player.positionObservedAt, 0.0) * player.rate;
    return seconds;
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) {
        if (name.empty())
            continue;
        if (!text.empty())
            text += ", ";
        text += name;
    }
    return text;
}

// The player's track id, else its address, else nothing but the title tells items apart.
std::string identityOf(const MediaPlayer& player) {
    const std::string& key = player.trackId.empty() ? player.url : player.trackId;
    return "mpris:" + player.id + ":" + key + ":" + player.title;
}

// Another program names the picture: only a secure download or a regular file of the user's
// is loaded (a file URL could name a pipe or a device the loader would wait on forever).
std::optional<std::string> artworkURL(const std::string& url) {
    if (url.starts_with("https://"))
        return url;
    const auto path = LocalFile::pathFromURL(url);
    if (!url.starts_with("file:") || !path)
        return std::nullopt;
    std::error_code error;
    if (!std::filesystem::is_regular_file(*path, error))
        return std::nullopt;
    return LocalFile::readableFileURL(*path);
}

std::optional<std::string> localFileOf(const MediaPlayer& player) {
    const auto path = LocalFile::pathFromURL(player.url);
    return path ? LocalFile::readableFileURL(*path) : std::nullopt;
}

std::string titleOf(const MediaPlayer& player, const std::optional<std::string>& localFile) {
    if (!player.title.empty())
        return player.title;
    if (localFile)
        return LocalFile::lastPathComponent(*LocalFile::pathFromURL(*localFile));
    return player.name;
}

// The player that shows the item now; absent once it has moved on or gone.
std::optional<MediaPlayer> playerStillPlaying(const MediaItem& item) {
    auto* players = platform::services().mediaPlayers;
    if (!players)
        return std::nullopt;
    for (auto& player : players->players())
        if (identityOf(player) == item.identity && player.status != MediaPlayer::Status::stopped)
            return player;
    return std::nullopt;
}

std::optional<MediaPlayerCommand> toggleCommand(const MediaPlayer& player,
                                                std::optional<bool> play) {
    if (!play)
        return MediaPlayerCommand::playPause;
    if (*play == player.playing())
        return std::nullopt; // already where the user wants it
    if (*play ? player.canPlay : player.canPause)
        return *play ? MediaPlayerCommand::play : MediaPlayerCommand::pause;
    return MediaPlayerCommand::playPause;
}

} // namespace

bool preferred(const MediaPlayer& a, const MediaPlayer& b) {
    if (a.playing() != b.playing())
        return a.playing();
    return a.changedAt > b.changedAt;
}

std::optional<MediaPlayer> playerOf(const platform::RunningApplication& application) {
    auto* players = platform::services().mediaPlayers;
    if (!players || application.terminated)
        return std::nullopt;
    std::optional<MediaPlayer> chosen;
    for (auto& player : players->players())
        if (owns(application, player) && (!chosen || preferred(player, *chosen)))
            chosen = std::move(player);
    return chosen;
}

std::optional<MediaItem> read(const platform::RunningApplication& application) {
    auto player = playerOf(application);
    if (!player)
        return std::nullopt;
    return item(*player, application.bundleIdentifier.value_or(""), mediaTime());
}

std::optional<MediaItem> item(const MediaPlayer& player, const std::string& bundle, double now) {
    // A stopped player, or one that says nothing about what it plays, has no item.
    if (player.status == MediaPlayer::Status::stopped ||
        player.status == MediaPlayer::Status::unknown ||
        (player.title.empty() && player.url.empty()))
        return std::nullopt;
    const auto localFile = localFileOf(player);
    const double length =
        DesktopTimeline::duration(static_cast<double>(player.lengthMicroseconds.value_or(0)) / 1e6);
    const bool control = player.canControl;
    // Without a track id the player cannot be told where to go.
    const DesktopMedia::Controls controls{
        control && player.canSeek && !player.trackId.empty() && length > 0,
        control && player.canGoPrevious, control && player.canGoNext};
    const auto artwork = artworkURL(player.artURL);
    const std::string artists = joined(player.artists);
    return MediaItem{.identity = identityOf(player),
                     .bundle = bundle,
                     .title = titleOf(player, localFile),
                     .subtitle = artists.empty() ? player.name : artists,
                     .artworkURL = artwork,
                     .duration = length,
                     .remaining = DesktopTimeline::remaining(length, elapsed(player, now)),
                     .playing = player.playing(),
                     .canControl = control && (player.canPlay || player.canPause),
                     .playbackRate =
                         std::isfinite(player.rate) && player.rate >= 0 ? player.rate : 1,
                     .desktop = controls,
                     .localArtworkURL = artwork ? std::nullopt : localFile};
}

bool control(const MediaItem& item, PlaybackCommand command, std::optional<bool> play) {
    auto player = playerStillPlaying(item);
    if (!player)
        return false;
    std::optional<MediaPlayerCommand> wanted;
    switch (command) {
    case PlaybackCommand::back:
        wanted = MediaPlayerCommand::previous;
        break;
    case PlaybackCommand::forward:
        wanted = MediaPlayerCommand::next;
        break;
    case PlaybackCommand::toggle:
        wanted = toggleCommand(*player, play);
        if (!wanted)
            return true;
        break;
    }
    return platform::services().mediaPlayers->send(player->id, *wanted, callTimeout);
}

std::optional<double> seek(const MediaItem& item, double seconds) {
    // Only within a known length: a stream has no position to go to.
    if (!std::isfinite(seconds) || !(item.duration > 0))
        return std::nullopt;
    auto player = playerStillPlaying(item);
    if (!player || !player->canSeek || player->trackId.empty())
        return std::nullopt;
    const double target = std::clamp(seconds, 0.0, item.duration);
    auto* players = platform::services().mediaPlayers;
    const auto microseconds = static_cast<std::int64_t>(std::llround(target * 1e6));
    if (!players->setPosition(player->id, player->trackId, microseconds, callTimeout))
        return std::nullopt;
    // The call's answer says nothing about where the player went: only its position does.
    auto* clock = platform::services().clock;
    for (int attempt = 0; attempt < seekReadBacks; ++attempt) {
        if (attempt > 0 && clock)
            clock->sleep(seekReadBackPause);
        const auto now = players->position(player->id, callTimeout);
        if (!now)
            continue;
        const double reached = static_cast<double>(*now) / 1e6;
        if (std::abs(reached - target) < seekTolerance)
            return std::clamp(reached, 0.0, item.duration);
    }
    return std::nullopt;
}

} // namespace PublishedPlayers

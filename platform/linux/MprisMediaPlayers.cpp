/*
 * Adapts the MPRIS watcher to the platform's player interface: snapshots are converted field by
 * field on the way out, and commands are mapped to the watcher's own on the way in. It keeps no
 * state but a reference to the watcher, which must outlive it. Timeouts and results pass through
 * unchanged.
 */
#include "platform/linux/MprisMediaPlayers.h"

#include "platform/linux/ApplicationCatalogue.h"

namespace platform::linux_impl {

namespace {

// The match is exact and case-sensitive, so the empty status of a player that has not reported yet
// gives unknown.
MediaPlayer::Status statusOf(const std::string& playbackStatus) {
    if (playbackStatus == "Playing")
        return MediaPlayer::Status::playing;
    if (playbackStatus == "Paused")
        return MediaPlayer::Status::paused;
    if (playbackStatus == "Stopped")
        return MediaPlayer::Status::stopped;
    return MediaPlayer::Status::unknown;
}

MprisWatcher::Command watcherCommand(MediaPlayerCommand command) {
    switch (command) {
    case MediaPlayerCommand::playPause:
        return MprisWatcher::Command::PlayPause;
    case MediaPlayerCommand::play:
        return MprisWatcher::Command::Play;
    case MediaPlayerCommand::pause:
        return MprisWatcher::Command::Pause;
    case MediaPlayerCommand::previous:
        return MprisWatcher::Command::Previous;
    case MediaPlayerCommand::next:
        return MprisWatcher::Command::Next;
    }
    // Reached for a value outside the enumerators; the switch has no default, which lets a
    // compiler warn when a new command is left unmapped.
    return MprisWatcher::Command::PlayPause;
}

} // namespace

// Strips one ".desktop" suffix before the lookup: "foo.desktop" becomes "foo", which is returned
// as it stands if the catalogue does not know it, while a bare ".desktop" leaves nothing and gives
// nullopt.
std::optional<std::string> MprisMediaPlayers::bundleOfDesktopEntry(std::string_view entry) {
    constexpr std::string_view suffix = ".desktop";
    if (entry.ends_with(suffix))
        entry.remove_suffix(suffix.size());
    if (entry.empty())
        return std::nullopt;
    if (auto known = ApplicationCatalogue::known(entry))
        return known->bundleIdentifier;
    return std::string(entry);
}

MediaPlayer MprisMediaPlayers::snapshot(const MprisPlayerSnapshot& player) {
    const auto& metadata = player.metadata;
    const auto& can = player.can;
    // Designated initialisers must keep the declaration order of MediaPlayer's fields. The
    // position is copied as observed, not run on to the present, so it has to be read together
    // with positionObservedAt, rate and status.
    return MediaPlayer{.id = player.busName,
                       .pid = player.pid,
                       .name = player.identity,
                       .bundleIdentifier = bundleOfDesktopEntry(player.desktopEntry),
                       .status = statusOf(player.playbackStatus),
                       .trackId = metadata.trackId,
                       .title = metadata.title,
                       .artists = metadata.artists,
                       .url = metadata.url,
                       .artURL = metadata.artUrl,
                       .lengthMicroseconds = metadata.lengthMicroseconds,
                       .canControl = can.canControl,
                       .canPlay = can.canPlay,
                       .canPause = can.canPause,
                       .canGoNext = can.canGoNext,
                       .canGoPrevious = can.canGoPrevious,
                       .canSeek = can.canSeek,
                       .rate = player.rate,
                       .positionMicroseconds = player.positionMicroseconds,
                       .positionObservedAt = player.positionObservedAt,
                       .changedAt = player.changedAt};
}

std::vector<MediaPlayer> MprisMediaPlayers::players() {
    std::vector<MediaPlayer> all;
    for (const auto& player : watcher_.players())
        all.push_back(snapshot(player));
    return all;
}

bool MprisMediaPlayers::send(const std::string& id, MediaPlayerCommand command, double timeout) {
    return watcher_.send(id, watcherCommand(command), timeout);
}

bool MprisMediaPlayers::setPosition(const std::string& id, const std::string& trackId,
                                    std::int64_t positionMicroseconds, double timeout) {
    return watcher_.setPosition(id, trackId, positionMicroseconds, timeout);
}

// Unlike players(), this asks the player over the bus and blocks for up to the timeout.
std::optional<std::int64_t> MprisMediaPlayers::position(const std::string& id, double timeout) {
    return watcher_.position(id, timeout);
}

} // namespace platform::linux_impl

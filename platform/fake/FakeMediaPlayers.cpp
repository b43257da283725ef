/*
 * Answers player calls from the scripted list: each call finds its player by id, and commands and
 * seeks are then checked against the player's capability flags. Accepted ones are recorded in
 * calls; refused ones return false and leave no record. send() does not alter the player, so a
 * test changes the playback state itself. Timeouts are ignored because nothing here waits.
 */
#include "platform/fake/FakeMediaPlayers.h"

namespace platform::fake {

namespace {

const char* commandName(MediaPlayerCommand command) {
    switch (command) {
    case MediaPlayerCommand::playPause:
        return "playPause";
    case MediaPlayerCommand::play:
        return "play";
    case MediaPlayerCommand::pause:
        return "pause";
    case MediaPlayerCommand::previous:
        return "previous";
    case MediaPlayerCommand::next:
        return "next";
    }
    return "?";
}

// canControl gates every command. With canControl and canPause set but canPlay clear, playPause
// and pause are accepted and play is refused.
bool accepts(const MediaPlayer& player, MediaPlayerCommand command) {
    switch (command) {
    case MediaPlayerCommand::playPause:
        return player.canControl && (player.canPlay || player.canPause);
    case MediaPlayerCommand::play:
        return player.canControl && player.canPlay;
    case MediaPlayerCommand::pause:
        return player.canControl && player.canPause;
    case MediaPlayerCommand::previous:
        return player.canControl && player.canGoPrevious;
    case MediaPlayerCommand::next:
        return player.canControl && player.canGoNext;
    }
    return false;
}

} // namespace

// The pointer refers into list, so it is good only until list is resized or reassigned.
MediaPlayer* FakeMediaPlayers::find(const std::string& id) {
    for (auto& player : list)
        if (player.id == id)
            return &player;
    return nullptr;
}

bool FakeMediaPlayers::send(const std::string& id, MediaPlayerCommand command, double) {
    auto* player = find(id);
    if (!player || !accepts(*player, command))
        return false;
    calls.push_back(std::string(commandName(command)) + " " + id);
    return true;
}

bool FakeMediaPlayers::setPosition(const std::string& id, const std::string& trackId,
                                   std::int64_t positionMicroseconds, double) {
    auto* player = find(id);
    if (!player || !player->canControl || !player->canSeek)
        return false;
    // Recorded before the track check, so a call for a stale track is still logged and returns
    // true although the position stays put.
    calls.push_back("setPosition " + id + " " + trackId + " " +
                    std::to_string(positionMicroseconds));
    // A player ignores a position meant for another track.
    if (!setPositionLies && trackId == player->trackId)
        player->positionMicroseconds = positionMicroseconds;
    return true;
}

std::optional<std::int64_t> FakeMediaPlayers::position(const std::string& id, double) {
    auto* player = find(id);
    // No value means either an unlisted player or a listed one without a position.
    return player ? player->positionMicroseconds : std::nullopt;
}

} // namespace platform::fake

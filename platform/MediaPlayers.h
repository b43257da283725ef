#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

// One media player another program publishes on the desktop (on Linux: an MPRIS player), as
// last seen: a plain copy, safe to keep.
struct MediaPlayer {
    enum class Status { unknown, stopped, paused, playing };

    std::string id;   // names the player for commands ("org.mpris.MediaPlayer2.vlc")
    pid_t pid = -1;   // the process that publishes it; -1 when unknown
    std::string name; // what the player calls itself ("VLC media player")
    // The application it belongs to, from the desktop entry it names; absent when none.
    std::optional<std::string> bundleIdentifier;
    Status status = Status::unknown;

    // The current item. The track id is empty when the player gives none (it then cannot be
    // moved to a position).
    std::string trackId;
    std::string title;
    std::vector<std::string> artists;
    std::string url;
    std::string artURL;
    std::optional<std::int64_t> lengthMicroseconds;

    bool canControl = false;
    bool canPlay = false;
    bool canPause = false;
    bool canGoNext = false;
    bool canGoPrevious = false;
    bool canSeek = false;
    double rate = 1;

    // The position as last read, and when (Clock::mediaTime()); a player does not announce
    // its position as it runs.
    std::optional<std::int64_t> positionMicroseconds;
    double positionObservedAt = 0;
    // When anything about the player last changed (Clock::mediaTime()).
    double changedAt = 0;

    bool playing() const { return status == Status::playing; }
};

enum class MediaPlayerCommand { playPause, play, pause, previous, next };

// The media players other programs publish. Reads come from what the service already knows and
// never wait on the players; commands wait at most the timeout given.
class MediaPlayers {
public:
    virtual ~MediaPlayers() = default;
    virtual std::vector<MediaPlayer> players() = 0;
    // True when the player accepted the command.
    virtual bool send(const std::string& id, MediaPlayerCommand command, double timeout) = 0;
    // Moves the item with the track id to the position; true when the player accepted the call
    // (which says nothing about where it went: read the position back).
    virtual bool setPosition(const std::string& id, const std::string& trackId,
                             std::int64_t positionMicroseconds, double timeout) = 0;
    // The position asked of the player now; absent when it does not answer.
    virtual std::optional<std::int64_t> position(const std::string& id, double timeout) = 0;
};

} // namespace platform

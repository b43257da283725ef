#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

typedef struct _GVariant GVariant;

namespace platform::linux_impl {

// Positions and lengths from players are kept within 0 … 2^53 µs (285 years): every conversion
// between seconds as a double and whole microseconds is then exact and defined.
inline constexpr std::int64_t longestMicroseconds = std::int64_t{1} << 53;
// A rate beyond this is nonsense from a player; rates are kept within ±fastestRate.
inline constexpr double fastestRate = 1000;

// Whole microseconds from seconds: NaN and negatives give 0, the rest at most
// longestMicroseconds.
std::int64_t microsecondsFromSeconds(double seconds);

// A position or length in microseconds as a player sends it (int64 or uint64); absent for
// another type or a negative value, at most longestMicroseconds.
std::optional<std::int64_t> mprisMicroseconds(GVariant* value);

// What a player's "Metadata" says about the current item; a field stays empty when the player
// leaves it out or sends it with a type nobody could mean.
struct MprisMetadata {
    // "mpris:trackid": an object path, or a plain string from players that get it wrong.
    std::string trackId;
    std::string title;                              // "xesam:title"
    std::vector<std::string> artists;               // "xesam:artist", a list or one string
    std::string album;                              // "xesam:album"
    std::vector<std::string> albumArtists;          // "xesam:albumArtist"
    std::optional<std::int64_t> lengthMicroseconds; // "mpris:length", never negative
    std::string url;                                // "xesam:url"
    std::string artUrl;                             // "mpris:artUrl"

    // Reads an "a{sv}" dictionary; anything else gives empty metadata.
    static MprisMetadata parse(GVariant* dictionary);
    // A track counts as another one when its id or, for players without ids, its title or
    // address changes.
    bool sameTrackAs(const MprisMetadata& other) const {
        return trackId == other.trackId && title == other.title && url == other.url;
    }
    friend bool operator==(const MprisMetadata&, const MprisMetadata&) = default;
};

// What the player says it accepts. All false until it says.
struct MprisCapabilities {
    bool canControl = false;
    bool canPlay = false;
    bool canPause = false;
    bool canGoNext = false;
    bool canGoPrevious = false;
    bool canSeek = false;
    bool canRaise = false; // from the root interface
    friend bool operator==(const MprisCapabilities&, const MprisCapabilities&) = default;
};

// One MPRIS player as the watcher last saw it: a plain copy, safe to keep and read anywhere.
struct MprisPlayerSnapshot {
    std::string busName;      // "org.mpris.MediaPlayer2.spotify"
    std::string owner;        // the unique connection name that owns it (":1.42")
    pid_t pid = -1;           // the owner's process; -1 until the bus has told
    std::string identity;     // "Spotify"
    std::string desktopEntry; // "spotify" (the desktop file's name without ".desktop")
    // "Playing", "Paused" or "Stopped"; empty until known.
    std::string playbackStatus;
    MprisMetadata metadata;
    MprisCapabilities can;
    double rate = 1.0;
    // The position as last read or announced by "Seeked", and when (the watcher's clock's
    // Clock::mediaTime(), as every time below).
    std::optional<std::int64_t> positionMicroseconds;
    double positionObservedAt = 0;
    // When the player was last seen playing; 0 when never.
    double lastPlayingAt = 0;
    // When the watcher last applied a change to it.
    double changedAt = 0;
    // Grows with every change the watcher applies to this player.
    std::uint64_t revision = 0;

    bool playing() const { return playbackStatus == "Playing"; }
    // Takes in a properties dictionary ("a{sv}", from GetAll or PropertiesChanged) seen at
    // media time `now`; what has the wrong type or no sense is left as it was. Without a
    // new position, the old one is carried over a change of status or rate (where it had run
    // to) or of track (the start).
    void applyProperties(GVariant* properties, double now);
    // Seconds into the item at media time `now`: the last known position running on at
    // `rate` while playing, kept within the length when there is one. Absent when unknown.
    std::optional<double> positionAt(double now) const;
};

} // namespace platform::linux_impl

#pragma once

#include "model/DesktopControls.h"
#include "model/MediaItem.h"
#include "model/PlaybackCommand.h"
#include "platform/Image.h"
#include "platform/Workspace.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// One entry point for the desktop players: Music through scripting, IINA through its IPC
// socket, and VLC and any other application that owns a player it publishes on the desktop
// (MPRIS) through that player; VLC falls back to scripting where it publishes none. Every call
// addresses the player afresh and blocks while it answers, so callers run them on the media queue,
// never on the main thread.
namespace DesktopMedia {

// The players read through their own scripting or control interfaces.
const std::set<std::string, std::less<>>& bundles();

// The user-defaults key that records that the user connected the player.
std::string connectionKey(std::string_view bundleIdentifier);

// Records that the user connected the player (after permission was granted). Never cleared.
void beginConnection(std::string_view bundleIdentifier);

// Whether the system lets us script the application (always, for an application that owns a
// published player); with prompt, the system may ask the user first.
bool canAutomate(const platform::RunningApplication& application, bool prompt);

// The item the desktop player plays (or has paused) now; nothing for any other application or
// when the player cannot be read. Music, and VLC over scripting, are read only once connected;
// a published player needs no connecting.
std::optional<MediaItem> read(const platform::RunningApplication& application);

// Whether the item was read from a player the application publishes on the desktop.
bool isPublished(const MediaItem& item);

// Carries out the command on the player that produced the item, only while it still plays
// that item. For a toggle, play states the wished result (absent: the opposite of the item's).
bool control(const MediaItem& item, PlaybackCommand command, std::optional<bool> play);

// Moves the item's player to the position (a finite value within the item's duration);
// returns the position the player confirmed.
std::optional<double> seek(const MediaItem& item, double seconds);

// The cover image data of Music's current track, while it still has the identity.
std::optional<std::vector<std::uint8_t>> musicArtwork(const std::string& identity);

// A picture for a local media file (a file URL or an absolute path): its first usable
// embedded artwork, else a still frame from its video at 10 % of the duration (at most 45 s).
// Null when there is none. Reads the file: run it off the main thread.
platform::ImageRef localArtwork(const std::string& url, double duration);

} // namespace DesktopMedia

#pragma once

#include "model/MediaItem.h"
#include "model/PlaybackCommand.h"
#include "platform/MediaPlayers.h"
#include "platform/Workspace.h"

#include <optional>
#include <string>

// Players that publish themselves on the desktop (MPRIS on Linux): any application that owns
// one is read and controlled through it, VLC included. Reads use what the media-players
// service already knows; control and seek wait on the player, so run them on the media queue.
namespace PublishedPlayers {

// Of two players of one program, whether `a` is the one that matters: the one playing, then
// the one that changed last.
bool preferred(const platform::MediaPlayer& a, const platform::MediaPlayer& b);

// The player the application owns (itself or one of its helper processes): when it owns
// several (a browser's tabs), the one playing, then the one that changed last.
std::optional<platform::MediaPlayer> playerOf(const platform::RunningApplication& application);

// The item the application's player plays (or has paused); nothing when it owns none or the
// player has no item.
std::optional<MediaItem> read(const platform::RunningApplication& application);

// The item a player shows at media time `now`, under the application's bundle identifier.
std::optional<MediaItem> item(const platform::MediaPlayer& player, const std::string& bundle,
                              double now);

// Carries out the command on the player of the item, only while it still plays that item. For
// a toggle, play states the wished result (absent: play/pause).
bool control(const MediaItem& item, PlaybackCommand command, std::optional<bool> play);

// Moves the item's player to the position; the position the player confirmed when read back.
std::optional<double> seek(const MediaItem& item, double seconds);

} // namespace PublishedPlayers

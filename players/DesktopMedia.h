#pragma once

#include "media/MediaItem.h"
#include "platform/Workspace.h"
#include "players/DesktopControls.h"

#include <optional>
#include <set>
#include <string>

namespace DesktopMedia {

// The players read through their own scripting or control interfaces.
const std::set<std::string, std::less<>>& bundles();

// The item the desktop player plays (or has paused) now; nothing for any other application or
// when the player cannot be read.
std::optional<MediaItem> read(const platform::RunningApplication& application);

} // namespace DesktopMedia

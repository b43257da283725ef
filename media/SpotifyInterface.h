#pragma once

#include "platform/Accessibility.h"

#include <span>
#include <string_view>
#include <vector>

// Spotify's interface as the reader and the controls walk it: its windows, and the items of its
// "Playback" menu.
namespace SpotifyInterface {

// Asks Spotify to expose its whole element tree, which it builds only for assistive programs.
void exposeFullTree(const platform::ElementRef& application);
// "AXWindows" when it lists any; otherwise the children whose role is a window.
std::vector<platform::ElementRef> windows(const platform::ElementRef& application);
// The first item of the "Playback" menu with one of the titles that is not disabled.
platform::ElementRef playbackMenuItem(const platform::ElementRef& application,
                                      std::span<const std::string_view> titles);

} // namespace SpotifyInterface

#pragma once

#include "platform/Accessibility.h"
#include "platform/Rect.h"

#include <optional>
#include <string_view>
#include <sys/types.h>
#include <vector>

// How much room the menu bar leaves beside the notch: none, enough for the compact panel, or
// enough to open it.
enum class MenuBarFit { hidden, compact, expanded };

std::string_view name(MenuBarFit fit);

namespace MenuBarFits {

// Room kept free around the compact panel: 18 points on each side.
inline constexpr double compactMargin = 36;
// Status windows may stick out of the menu-bar strip by this much.
inline constexpr double statusWindowTolerance = 2;
// The desktop's status-item host, when it has one.
inline constexpr std::string_view statusItemHost = "com.apple.MenuBarAgent";

// The items of a menu bar ("AXMenuBar" or "AXExtrasMenuBar") of an application; none when the
// attribute is missing, not an element, or has no children.
std::optional<std::vector<platform::ElementRef>> children(std::string_view bar,
                                                          const platform::ElementRef& application);

// Grades the room around the notch from the frames of the menu owner's titles and the status
// items (global display coordinates). Anything that cannot be located grades `hidden`: the notch
// rather disappears than covers a menu. Runs on a background queue.
MenuBarFit measure(const platform::Rect& compact, const platform::Rect& expanded, pid_t menuOwner);

// The grade for frames already collected: `hidden` when one reaches into the compact rectangle,
// `compact` when one reaches only into the expanded one.
MenuBarFit grade(const std::vector<platform::Rect>& frames, const platform::Rect& compact,
                 const platform::Rect& expanded);

// Whether a window on the notch display shows full screen: one covering the whole display, or,
// on a display with a notch (`topInset` > 0), one covering everything below the notch whose
// application reports its window full screen. Windows of `ownPid` never count.
bool fullScreenOn(const platform::Rect& display, double topInset, pid_t ownPid);

} // namespace MenuBarFits

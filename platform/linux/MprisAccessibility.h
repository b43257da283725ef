#pragma once

#include "platform/Accessibility.h"
#include "platform/linux/MprisWatcher.h"

#include <functional>

namespace platform::linux_impl {

// Applications that own an MPRIS player, presented as interface elements of the shape the
// media readers and controls look for, so that they read and drive such players as they would a
// native window. Values come from the watcher's snapshots (no bus round trip); only pressing an
// item or moving the slider calls the player, waiting at most the messaging timeout.
//
//   application (AXApplication, AXTitle = the player's Identity)
//   ├── AXMenuBar
//   │   └── AXMenuBarItem "Playback"
//   │       └── AXMenu "Playback"
//   │           └── AXMenuItem "Play/Pause" | "Previous" | "Next" | "Seek Forward" | "Seek
//   Backward" │               (AXEnabled from the player's capabilities; AXPress calls PlayPause,
//   │                Previous, Next, Seek(+5 s), Seek(-5 s))
//   └── AXWindows: AXWindow (AXTitle = the Identity)
//       └── AXGroup, AXDescription "Now playing bar"
//           ├── AXLink: AXTitle = the title, AXURL = the item's web link
//           ├── AXLink: AXTitle = the first artist, AXURL = ".../artist/<name>"
//           └── AXSlider: AXValue = position, AXMinValue 0, AXMaxValue = length (milliseconds);
//               setting AXValue calls SetPosition
//
// Every element answers "AXRole", "AXTitle", "AXDescription", "AXDOMIdentifier" and
// "AXChildren" (empty where it has none), so a breadth-first walk reading them together never
// skips one. An application without a player answers nothing.
class MprisAccessibility {
public:
    // `applicationOf` gives the application process a player's process belongs to (for players
    // run by a helper process); without it only the owner's own process id matches.
    explicit MprisAccessibility(MprisWatcher& watcher,
                                std::function<std::optional<pid_t>(pid_t)> applicationOf = {});

    static constexpr double seekStepSeconds = 5.0;

    // The application's element; it answers nothing while the application has no player.
    ElementRef application(pid_t pid);
    // Whether this source made the element.
    static bool owns(const ElementRef& element);
    // The player that stands for the application, when it has one.
    std::optional<MprisPlayerSnapshot> playerOf(pid_t pid);

    void setMessagingTimeout(const ElementRef& element, double seconds);
    std::optional<AccessibilityValue> attribute(const ElementRef& element, std::string_view name);
    bool setAttribute(const ElementRef& element, std::string_view name,
                      const AccessibilityValue& value);
    bool performAction(const ElementRef& element, std::string_view action);

    // The web link of the item: "https://open.spotify.com/<kind>/<id>" for Spotify's ids,
    // else the player's "xesam:url"; empty when neither.
    static std::string itemLink(const MprisMetadata& metadata);

private:
    class Element;

    std::vector<ElementRef> children(const Element& element, const MprisPlayerSnapshot& player);
    std::optional<AccessibilityValue> read(const Element& element, std::string_view name,
                                           const MprisPlayerSnapshot& player);
    bool press(const Element& element, const MprisPlayerSnapshot& player);

    MprisWatcher& watcher_;
    std::function<std::optional<pid_t>(pid_t)> applicationOf_;
};

} // namespace platform::linux_impl

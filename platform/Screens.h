#pragma once

#include "platform/Rect.h"
#include "platform/Subscription.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// One display as the panel placement needs it. Rectangles in screen coordinates (origin at the
// bottom-left corner of the primary display, y upward) unless said otherwise.
struct Screen {
    std::string name;  // the connector ("eDP-1"); stable while the display stays
    Rect frame;        // the whole display
    Rect visibleFrame; // without the desktop's top and bottom panels
    // The menu-bar areas left and right of a camera notch; both absent on displays without one.
    std::optional<Rect> auxiliaryTopLeftArea;
    std::optional<Rect> auxiliaryTopRightArea;
    double safeAreaTopInset = 0; // the notch's height; 0 without a notch
    int maximumFramesPerSecond = 60;
    // The display's bounds in global display coordinates (origin top-left of the primary
    // display, y downward); absent when the display cannot be identified.
    std::optional<Rect> displayBounds;
    friend bool operator==(const Screen&, const Screen&) = default;
};

// The displays of the session. Main thread.
class Screens {
public:
    virtual ~Screens() = default;
    // In the desktop's order, the primary display first; empty without any.
    virtual std::vector<Screen> screens() = 0;
    // The display with the pointer's focus (the primary one); absent without any display.
    virtual std::optional<Screen> mainScreen() = 0;
    // Called on the main thread when a display is added, removed or changes size.
    virtual Subscription observeChanges(std::function<void()> changed) = 0;
};

} // namespace platform

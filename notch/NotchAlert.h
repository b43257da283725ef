#pragma once

#include "platform/Clock.h"

#include <optional>
#include <string>

// A transient message shown in the panel until its expiry; a newer alert replaces the older.
struct NotchAlert {
    NotchAlert(std::string title, std::string detail, std::optional<std::string> symbol,
               platform::WallTime until, bool whileCollapsed);

    std::string title;
    std::string detail;
    std::optional<std::string> symbol; // glyph name shown with the alert
    platform::WallTime until;          // the frame loop removes the alert from then on
    // True when the user had not opened the panel when the alert was raised: the panel opens by
    // itself so the alert is seen.
    bool whileCollapsed;

    friend bool operator==(const NotchAlert&, const NotchAlert&) = default;
};

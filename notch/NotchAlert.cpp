/*
 * Builds an alert by moving its texts into place and keeping the expiry and flag as given.
 */
#include "notch/NotchAlert.h"

#include <utility>

NotchAlert::NotchAlert(std::string title, std::string detail, std::optional<std::string> symbol,
                       platform::WallTime until, bool whileCollapsed)
    : title(std::move(title)), detail(std::move(detail)), symbol(std::move(symbol)), until(until),
      whileCollapsed(whileCollapsed) {}

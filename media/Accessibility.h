#pragma once

#include "platform/Accessibility.h"

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// The shared calls every reader makes on other applications' interfaces. Failures of any kind
// read as "no information".
namespace Accessibility {

// How long one call may wait for an application before giving up, so a hung player cannot
// stall the media queue.
inline constexpr double messagingTimeout = 0.22;

// Asks the desktop to show its access prompt; the answer is not awaited.
void request();
// Whether this program may read other applications' interfaces.
bool trusted();
// The application's element, with the messaging timeout set.
platform::ElementRef app(pid_t pid);
std::optional<platform::AccessibilityValue> value(const platform::ElementRef& element,
                                                  std::string_view attribute);
// "AXChildren" as elements; empty on any failure or another type.
std::vector<platform::ElementRef> children(const platform::ElementRef& element);
// The attribute when it is a text.
std::optional<std::string> string(const platform::ElementRef& element, std::string_view attribute);
// Whether the element says it is disabled ("AXEnabled" false). A failed read counts as enabled,
// so only an item that says so is passed over.
bool saysDisabled(const platform::ElementRef& element);
// The attribute when it is an element.
platform::ElementRef element(const platform::ElementRef& element, std::string_view attribute);

} // namespace Accessibility

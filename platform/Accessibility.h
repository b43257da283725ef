#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <variant>
#include <vector>

namespace platform {

// One element of another application's user interface (the application itself, a window, a
// button...). Handles are opaque: only the service that made one can read it.
class AccessibilityElement {
public:
    virtual ~AccessibilityElement() = default;
};
using ElementRef = std::shared_ptr<AccessibilityElement>;

// A boxed rectangle ("AXFrame"), top-left origin, y down.
struct AccessibilityFrame {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const AccessibilityFrame&, const AccessibilityFrame&) = default;
};

// What an attribute holds: a flag, a number, a text, an element, a list of elements or a frame.
using AccessibilityValue = std::variant<bool, double, std::string, ElementRef,
                                        std::vector<ElementRef>, AccessibilityFrame>;

// Reading and driving other applications' interfaces. Every failure (no access, an element
// that went away, a missing attribute, a timeout) is reported as "no value" or false.
class Accessibility {
public:
    virtual ~Accessibility() = default;
    // Whether this program may use the interface at all.
    virtual bool isTrusted() = 0;
    // Asks the desktop to show its access prompt; the answer arrives later, if ever.
    virtual void requestTrust() = 0;
    // The element of the application with that process id.
    virtual ElementRef application(pid_t pid) = 0;
    // How long calls on this element (and elements reached from it) may wait for the application.
    virtual void setMessagingTimeout(const ElementRef& element, double seconds) = 0;
    virtual std::optional<AccessibilityValue> attribute(const ElementRef& element,
                                                        std::string_view name) = 0;
    // One entry per name, in the same order; a failed attribute leaves its entry empty.
    virtual std::vector<std::optional<AccessibilityValue>>
    attributes(const ElementRef& element, const std::vector<std::string>& names) = 0;
    virtual bool setAttribute(const ElementRef& element, std::string_view name,
                              const AccessibilityValue& value) = 0;
    virtual bool performAction(const ElementRef& element, std::string_view action) = 0;
};

} // namespace platform

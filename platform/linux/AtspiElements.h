#pragma once

#include "platform/Accessibility.h"
#include "platform/linux/AtspiBus.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::linux_impl {

// Other applications' windows over AT-SPI, answered in the attribute names the readers use.
//
// An element is an object on the accessibility bus (the application's bus name and an object
// path); it holds no reference into the application, so an element whose window closed simply
// reads nothing. Attributes and the AT-SPI calls behind them:
//   AXTitle, AXDescription, AXIdentifier   the Accessible properties (one call for all three)
//   AXDOMIdentifier                         the object attribute "id"
//   AXRole                                  the role, mapped (push button → "AXButton", slider →
//                                           "AXSlider", link → "AXLink", menu → "AXMenu", menu
//                                           item → "AXMenuItem", window, frame and dialog →
//                                           "AXWindow", panel → "AXGroup"; others "AXUnknown")
//   AXChildren; AXWindows (applications)    the children
//   AXEnabled                               the "enabled" state
//   AXValue, AXMinValue, AXMaxValue         the Value properties (one call for all three)
//   AXFrame                                 the extents in screen coordinates (top-left, y down)
//   AXURL                                   the first hyperlink target
// Writing AXValue sets the Value; "AXPress" performs the element's first action.
//
// Every call waits at most the element's messaging timeout (the D-Bus call timeout), which
// elements reached from an element share with it. Any thread may call.
class AtspiElements {
public:
    explicit AtspiElements(AtspiBus& bus);

    // The root element of the application with that process id; nullptr when it publishes
    // nothing on the bus.
    ElementRef application(pid_t pid);
    // Whether the element is one of these.
    static bool owns(const ElementRef& element);

    void setMessagingTimeout(const ElementRef& element, double seconds);
    std::vector<std::optional<AccessibilityValue>>
    attributes(const ElementRef& element, const std::vector<std::string>& names);
    bool setAttribute(const ElementRef& element, std::string_view name,
                      const AccessibilityValue& value);
    bool performAction(const ElementRef& element, std::string_view action);

private:
    struct Reads;

    std::optional<std::string> busNameOf(pid_t pid);
    // Lists the applications on the bus and learns the process of names not seen before.
    void refreshApplications();
    void forget(pid_t pid);

    AtspiBus& bus_;
    std::mutex mutex_;
    std::map<std::string, pid_t> processes_; // bus name → process id, asked once per name
    std::vector<std::string> applications_;  // bus names in the registry's order
};

} // namespace platform::linux_impl

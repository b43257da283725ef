/*
 * Wraps the platform's accessibility service, which is looked up afresh on each call and may be
 * absent. A reader gets an element from app() and passes it to the typed readers; these fetch
 * through value() and keep the answer only if it holds the type they want.
 */
#include "media/Accessibility.h"

#include "platform/Services.h"

namespace Accessibility {

void request() {
    if (auto* service = platform::services().accessibility)
        service->requestTrust();
}

bool trusted() {
    auto* service = platform::services().accessibility;
    return service && service->isTrusted();
}

platform::ElementRef app(pid_t pid) {
    auto* service = platform::services().accessibility;
    if (!service)
        return nullptr;
    auto element = service->application(pid);
    // A null element skips the timeout and is returned as it is.
    if (element)
        service->setMessagingTimeout(element, messagingTimeout);
    return element;
}

std::optional<platform::AccessibilityValue> value(const platform::ElementRef& element,
                                                  std::string_view attribute) {
    auto* service = platform::services().accessibility;
    // Null elements stop here, so lookups can be chained without a check between them:
    // children(app(pid)) is empty when app() finds nothing.
    if (!service || !element)
        return std::nullopt;
    return service->attribute(element, attribute);
}

std::vector<platform::ElementRef> children(const platform::ElementRef& element) {
    auto found = value(element, "AXChildren");
    if (!found)
        return {};
    if (auto* list = std::get_if<std::vector<platform::ElementRef>>(&*found))
        return *list;
    return {};
}

std::optional<std::string> string(const platform::ElementRef& element, std::string_view attribute) {
    auto found = value(element, attribute);
    if (!found)
        return std::nullopt;
    if (auto* text = std::get_if<std::string>(&*found))
        return *text;
    return std::nullopt;
}

bool saysDisabled(const platform::ElementRef& element) {
    const auto enabled = value(element, "AXEnabled");
    const bool* flag = enabled ? std::get_if<bool>(&*enabled) : nullptr;
    // Needs a flag that was read and is false: a missing value or one of another type leaves the
    // pointer null and gives false.
    return flag && !*flag;
}

platform::ElementRef element(const platform::ElementRef& element, std::string_view attribute) {
    auto found = value(element, attribute);
    if (!found)
        return nullptr;
    if (auto* child = std::get_if<platform::ElementRef>(&*found))
        return *child;
    return nullptr;
}

} // namespace Accessibility

#pragma once

#include "platform/Accessibility.h"

namespace platform::linux_impl {

// The desktop's accessibility bus is not read yet: the program is never trusted, so every
// reader that needs another application's interface reads nothing.
class LinuxAccessibility : public Accessibility {
public:
    bool isTrusted() override { return false; }
    void requestTrust() override {}
    ElementRef application(pid_t pid) override;
    void setMessagingTimeout(const ElementRef&, double) override {}
    std::optional<AccessibilityValue> attribute(const ElementRef&, std::string_view) override {
        return std::nullopt;
    }
    std::vector<std::optional<AccessibilityValue>>
    attributes(const ElementRef&, const std::vector<std::string>& names) override {
        return std::vector<std::optional<AccessibilityValue>>(names.size());
    }
    bool setAttribute(const ElementRef&, std::string_view, const AccessibilityValue&) override {
        return false;
    }
    bool performAction(const ElementRef&, std::string_view) override { return false; }
};

} // namespace platform::linux_impl

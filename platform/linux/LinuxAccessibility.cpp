#include "platform/linux/LinuxAccessibility.h"

namespace platform::linux_impl {

namespace {
// An application's element; it answers no reads while the program is not trusted.
class ApplicationElement : public AccessibilityElement {
public:
    explicit ApplicationElement(pid_t pid) : pid(pid) {}
    pid_t pid;
};
} // namespace

ElementRef LinuxAccessibility::application(pid_t pid) {
    return std::make_shared<ApplicationElement>(pid);
}

} // namespace platform::linux_impl

#pragma once

#include "platform/Accessibility.h"

#include <functional>
#include <initializer_list>
#include <map>
#include <set>

namespace platform::fake {

// One element of an in-memory interface tree. Fixtures build trees in a few lines:
//
//     auto app = accessibility.addApplication(42);
//     auto window = app->addChild({{"AXRole", "AXWindow"s}, {"AXTitle", "Song"s}});
//     app->set("AXWindows", std::vector<ElementRef>{window});
//     window->fail("AXTitle");
class FakeElement : public AccessibilityElement {
public:
    using Attributes = std::initializer_list<std::pair<std::string, AccessibilityValue>>;

    explicit FakeElement(Attributes attributes = {});

    FakeElement& set(const std::string& name, AccessibilityValue value);
    // Appends a new element to "AXChildren" and returns it.
    std::shared_ptr<FakeElement> addChild(Attributes attributes = {});
    // Reads of this attribute fail from now on.
    FakeElement& fail(const std::string& name);
    // Writes of this attribute are refused.
    FakeElement& refuseWrites(const std::string& name);
    // Performing this action fails.
    FakeElement& refuseAction(const std::string& action);
    // Runs when the action is performed successfully.
    FakeElement& onAction(const std::string& action, std::function<void()> effect);

    std::optional<AccessibilityValue> read(std::string_view name);
    bool write(std::string_view name, const AccessibilityValue& value);
    bool perform(std::string_view action);

    // How often the attribute was read.
    int reads(std::string_view name) const;
    // Successful writes in order.
    const std::vector<std::pair<std::string, AccessibilityValue>>& writes() const {
        return writes_;
    }
    // Successful actions in order.
    const std::vector<std::string>& actions() const { return actions_; }
    std::optional<double> messagingTimeout;

private:
    std::map<std::string, AccessibilityValue, std::less<>> values_;
    std::set<std::string, std::less<>> failing_;
    std::set<std::string, std::less<>> refusedWrites_;
    std::set<std::string, std::less<>> refusedActions_;
    std::map<std::string, std::function<void()>, std::less<>> effects_;
    std::map<std::string, int, std::less<>> reads_;
    std::vector<std::pair<std::string, AccessibilityValue>> writes_;
    std::vector<std::string> actions_;
};

// An interface tree per application, with a settable trust state.
class FakeAccessibility : public Accessibility {
public:
    bool isTrusted() override { return trusted; }
    void requestTrust() override { ++trustRequests; }
    ElementRef application(pid_t pid) override;
    void setMessagingTimeout(const ElementRef& element, double seconds) override;
    std::optional<AccessibilityValue> attribute(const ElementRef& element,
                                                std::string_view name) override;
    std::vector<std::optional<AccessibilityValue>>
    attributes(const ElementRef& element, const std::vector<std::string>& names) override;
    bool setAttribute(const ElementRef& element, std::string_view name,
                      const AccessibilityValue& value) override;
    bool performAction(const ElementRef& element, std::string_view action) override;

    // The application's element, made on first use; an application nobody added answers nothing.
    std::shared_ptr<FakeElement> addApplication(pid_t pid);

    bool trusted = false;
    int trustRequests = 0;
    int calls = 0; // every call that reaches an element
    // Runs on every such call: a test can let each one take time.
    std::function<void()> onCall;

private:
    void countCall();

    std::map<pid_t, std::shared_ptr<FakeElement>> applications_;
};

} // namespace platform::fake

/*
 * An in-memory accessibility tree whose answers a test scripts. Calls that address an element are
 * counted first, then the handle is cast to FakeElement and, apart from the messaging timeout,
 * answered only while `trusted` is set. The element then decides from its own tables of values,
 * failures and refusals, and logs the writes and actions that succeed.
 */
#include "platform/fake/FakeAccessibility.h"

namespace platform::fake {

namespace {
// Null for a null handle and for an element of another class; callers treat both as an element
// that does not answer.
std::shared_ptr<FakeElement> fakeElement(const ElementRef& element) {
    return std::dynamic_pointer_cast<FakeElement>(element);
}
} // namespace

FakeElement::FakeElement(Attributes attributes) {
    for (const auto& [name, value] : attributes)
        values_[name] = value;
}

FakeElement& FakeElement::set(const std::string& name, AccessibilityValue value) {
    values_[name] = std::move(value);
    return *this;
}

// The list is replaced by an empty one when "AXChildren" is absent or holds another type, since
// std::get would throw on it. The child gets no link back to its parent; a fixture that needs one
// sets it.
std::shared_ptr<FakeElement> FakeElement::addChild(Attributes attributes) {
    auto child = std::make_shared<FakeElement>(attributes);
    auto found = values_.find("AXChildren");
    if (found == values_.end() || !std::holds_alternative<std::vector<ElementRef>>(found->second))
        values_["AXChildren"] = std::vector<ElementRef>{};
    std::get<std::vector<ElementRef>>(values_["AXChildren"]).push_back(child);
    return child;
}

FakeElement& FakeElement::fail(const std::string& name) {
    failing_.insert(name);
    return *this;
}

FakeElement& FakeElement::refuseWrites(const std::string& name) {
    refusedWrites_.insert(name);
    return *this;
}

FakeElement& FakeElement::refuseAction(const std::string& action) {
    refusedActions_.insert(action);
    return *this;
}

FakeElement& FakeElement::onAction(const std::string& action, std::function<void()> effect) {
    effects_[action] = std::move(effect);
    return *this;
}

// The count goes up before the failure check, so failed and absent reads show in reads() too.
std::optional<AccessibilityValue> FakeElement::read(std::string_view name) {
    ++reads_[std::string(name)];
    if (failing_.contains(name))
        return std::nullopt;
    auto found = values_.find(name);
    if (found == values_.end())
        return std::nullopt;
    return found->second;
}

bool FakeElement::write(std::string_view name, const AccessibilityValue& value) {
    if (refusedWrites_.contains(name))
        return false;
    values_[std::string(name)] = value;
    writes_.emplace_back(std::string(name), value);
    return true;
}

bool FakeElement::perform(std::string_view action) {
    if (refusedActions_.contains(action))
        return false;
    // Logged before the effect runs, so an effect that looks at actions() finds its own action
    // there. An action without an effect still succeeds.
    actions_.emplace_back(action);
    if (auto effect = effects_.find(action); effect != effects_.end() && effect->second)
        effect->second();
    return true;
}

int FakeElement::reads(std::string_view name) const {
    auto found = reads_.find(name);
    return found == reads_.end() ? 0 : found->second;
}

// Runs before the caller looks at `trusted` or the element, so a change made by onCall already
// applies to the call that triggered it.
void FakeAccessibility::countCall() {
    ++calls;
    if (onCall)
        onCall();
}

ElementRef FakeAccessibility::application(pid_t pid) {
    return addApplication(pid);
}

// operator[] leaves a null entry for a new pid, which is filled here; later calls for that pid
// return the same element.
std::shared_ptr<FakeElement> FakeAccessibility::addApplication(pid_t pid) {
    auto& element = applications_[pid];
    if (!element)
        element = std::make_shared<FakeElement>();
    return element;
}

void FakeAccessibility::setMessagingTimeout(const ElementRef& element, double seconds) {
    countCall();
    if (auto fake = fakeElement(element))
        fake->messagingTimeout = seconds;
}

std::optional<AccessibilityValue> FakeAccessibility::attribute(const ElementRef& element,
                                                               std::string_view name) {
    countCall();
    auto fake = fakeElement(element);
    if (!trusted || !fake)
        return std::nullopt;
    return fake->read(name);
}

// One call however many names: three names add 1 to `calls` but one read to each attribute. The
// result keeps the order and length of `names`, with an absent entry for each one that cannot be
// read.
std::vector<std::optional<AccessibilityValue>>
FakeAccessibility::attributes(const ElementRef& element, const std::vector<std::string>& names) {
    countCall();
    std::vector<std::optional<AccessibilityValue>> values;
    auto fake = fakeElement(element);
    for (const auto& name : names)
        values.push_back(trusted && fake ? fake->read(name) : std::nullopt);
    return values;
}

bool FakeAccessibility::setAttribute(const ElementRef& element, std::string_view name,
                                     const AccessibilityValue& value) {
    countCall();
    auto fake = fakeElement(element);
    return trusted && fake && fake->write(name, value);
}

bool FakeAccessibility::performAction(const ElementRef& element, std::string_view action) {
    countCall();
    auto fake = fakeElement(element);
    return trusted && fake && fake->perform(action);
}

} // namespace platform::fake

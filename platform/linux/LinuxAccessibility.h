#pragma once

#include "platform/Accessibility.h"
#include "platform/Defaults.h"
#include "platform/linux/AtspiBus.h"
#include "platform/linux/AtspiElements.h"
#include "platform/linux/MprisAccessibility.h"

#include <memory>
#include <mutex>

namespace platform::linux_impl {

class FileDefaults;

// Other applications' interfaces on Linux. The desktop has no permission for this, so the
// program is trusted exactly when the user has agreed: the preference "accessibilityAllowed".
// Until then every read answers nothing and every action fails.
//
// Elements come from sources that each make and answer their own: applications that own an
// MPRIS player are presented by MprisAccessibility; every other application's windows come
// from the desktop's accessibility bus (AtspiElements). application() asks the sources in
// turn, and the other calls go to the source that made the element.
class LinuxAccessibility : public Accessibility {
public:
    // `accessibilityBus`: the address of the accessibility bus; empty for the desktop's.
    explicit LinuxAccessibility(MprisWatcher& watcher,
                                std::function<std::optional<pid_t>(pid_t)> applicationOf = {},
                                std::string accessibilityBus = {});
    ~LinuxAccessibility() override;

    // Where the answer is kept. Without one, the preferences file at its standard place is read
    // (the one-shot modes install no preferences).
    void useDefaults(Defaults* defaults);

    // Asks the user what they allow and calls back with the answer. The running application
    // asks in a dialog (askTrustInDialog); the one-shot modes ask nothing.
    using TrustPrompt = std::function<void(std::function<void(bool allowed)> answered)>;
    void useTrustPrompt(TrustPrompt prompt);

    bool isTrusted() override;
    // Asks through the trust prompt, when there is one, and stores the answer; with consent it
    // also switches on the desktop's accessibility bus.
    void requestTrust() override;
    ElementRef application(pid_t pid) override;
    void setMessagingTimeout(const ElementRef& element, double seconds) override;
    std::optional<AccessibilityValue> attribute(const ElementRef& element,
                                                std::string_view name) override;
    std::vector<std::optional<AccessibilityValue>>
    attributes(const ElementRef& element, const std::vector<std::string>& names) override;
    bool setAttribute(const ElementRef& element, std::string_view name,
                      const AccessibilityValue& value) override;
    bool performAction(const ElementRef& element, std::string_view action) override;

    static constexpr const char* trustKey = "accessibilityAllowed";

    // Records the user's answer; with consent, turns on the accessibility bus's IsEnabled.
    void storeAnswer(bool allowed);

    AtspiBus& accessibilityBus() { return atspiBus_; }

private:
    Defaults& defaults();

    MprisAccessibility mpris_;
    AtspiBus atspiBus_;
    AtspiElements windows_;
    std::mutex defaultsMutex_;
    Defaults* defaults_ = nullptr;
    std::unique_ptr<FileDefaults> ownDefaults_;
    TrustPrompt trustPrompt_;
};

} // namespace platform::linux_impl

/*
 * Routes reads and actions on other applications' elements to the source that owns each one,
 * behind the user's stored consent. requestTrust() runs the prompt, storeAnswer() saves the reply,
 * and isTrusted() reads it afresh instead of caching it. application() chooses the source by
 * process; later calls find it again through owns(). The mutex covers just the choice of
 * preference store, not the reads and writes made through it.
 */
#include "platform/linux/LinuxAccessibility.h"

#include "platform/linux/BusConnection.h"
#include "platform/linux/FileDefaults.h"
#include "platform/linux/GLibHandles.h"

namespace platform::linux_impl {

namespace {

// Asks the desktop's accessibility bus launcher to let applications expose their interfaces.
// Only "IsEnabled": "ScreenReaderEnabled" would make applications behave as for a screen
// reader. The connection lives until the answer, which is not waited for.
void enableAccessibilityBus() {
    // Released from its smart pointer because the call below outlives this function; the callback
    // takes the reference over.
    GDBusConnection* bus = connectToBus(sessionBusAddress()).release();
    if (!bus)
        return;
    g_dbus_connection_call(
        bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
        g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(TRUE)),
        nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer) {
            // Adopts the reference released above, so the connection is dropped when the callback
            // ends, whether or not the call succeeded.
            ObjectPtr<GDBusConnection> owned(G_DBUS_CONNECTION(source));
            VariantPtr reply(g_dbus_connection_call_finish(owned.get(), result, nullptr));
            g_dbus_connection_close(owned.get(), nullptr, nullptr, nullptr);
        },
        nullptr);
}

} // namespace

// windows_ is built on atspiBus_, so atspiBus_ must stay declared before it in the class.
LinuxAccessibility::LinuxAccessibility(MprisWatcher& watcher,
                                       std::function<std::optional<pid_t>(pid_t)> applicationOf,
                                       std::string accessibilityBus)
    : mpris_(watcher, std::move(applicationOf)), atspiBus_(std::move(accessibilityBus)),
      windows_(atspiBus_) {}

// Defined here because the header only forward-declares FileDefaults, and destroying ownDefaults_
// needs the complete type.
LinuxAccessibility::~LinuxAccessibility() = default;

void LinuxAccessibility::useDefaults(Defaults* defaults) {
    std::lock_guard lock(defaultsMutex_);
    defaults_ = defaults;
}

// An installed store wins; otherwise the file store is created once and kept. It stays alive even
// if a store is installed later, so a reference already handed out remains valid.
Defaults& LinuxAccessibility::defaults() {
    std::lock_guard lock(defaultsMutex_);
    if (defaults_)
        return *defaults_;
    if (!ownDefaults_)
        ownDefaults_ = std::make_unique<FileDefaults>(FileDefaults::standardPath());
    return *ownDefaults_;
}

bool LinuxAccessibility::isTrusted() {
    // A missing or non-boolean value counts as no consent: the string "true" gives false.
    const auto allowed = defaults().value(trustKey);
    return allowed && allowed->is_boolean() && allowed->get<bool>();
}

void LinuxAccessibility::storeAnswer(bool allowed) {
    defaults().setValue(trustKey, allowed);
    if (allowed)
        enableAccessibilityBus();
}

void LinuxAccessibility::useTrustPrompt(TrustPrompt prompt) {
    trustPrompt_ = std::move(prompt);
}

void LinuxAccessibility::requestTrust() {
    // The callback captures this object, which must therefore still exist when the user answers.
    // Without a prompt the stored answer stays as it is.
    if (trustPrompt_)
        trustPrompt_([this](bool allowed) { storeAnswer(allowed); });
}

ElementRef LinuxAccessibility::application(pid_t pid) {
    // An application that owns a player is read through it; any other through its windows.
    // Until the user allows it, the accessibility bus is not even asked.
    if (!mpris_.playerOf(pid) && isTrusted())
        if (auto windows = windows_.application(pid))
            return windows;
    // Reached for a process with a player, without consent, or when the accessibility bus yields
    // no element.
    return mpris_.application(pid);
}

void LinuxAccessibility::setMessagingTimeout(const ElementRef& element, double seconds) {
    if (MprisAccessibility::owns(element))
        mpris_.setMessagingTimeout(element, seconds);
    else
        windows_.setMessagingTimeout(element, seconds);
}

std::optional<AccessibilityValue> LinuxAccessibility::attribute(const ElementRef& element,
                                                                std::string_view name) {
    // front() needs one slot per requested name, even for a refused read: one name without consent
    // gives one empty slot.
    return std::move(attributes(element, {std::string(name)}).front());
}

std::vector<std::optional<AccessibilityValue>>
LinuxAccessibility::attributes(const ElementRef& element, const std::vector<std::string>& names) {
    // The result keeps the length of names, so callers can match by position: three names give
    // three empty values.
    if (!isTrusted())
        return std::vector<std::optional<AccessibilityValue>>(names.size());
    if (AtspiElements::owns(element))
        return windows_.attributes(element, names);
    std::vector<std::optional<AccessibilityValue>> values;
    values.reserve(names.size());
    for (const auto& name : names)
        values.push_back(MprisAccessibility::owns(element) ? mpris_.attribute(element, name)
                                                           : std::nullopt);
    return values;
}

bool LinuxAccessibility::setAttribute(const ElementRef& element, std::string_view name,
                                      const AccessibilityValue& value) {
    if (!isTrusted())
        return false;
    if (AtspiElements::owns(element))
        return windows_.setAttribute(element, name, value);
    // An element that neither source owns fails here instead of reaching the wrong one.
    return MprisAccessibility::owns(element) && mpris_.setAttribute(element, name, value);
}

bool LinuxAccessibility::performAction(const ElementRef& element, std::string_view action) {
    if (!isTrusted())
        return false;
    if (AtspiElements::owns(element))
        return windows_.performAction(element, action);
    return MprisAccessibility::owns(element) && mpris_.performAction(element, action);
}

} // namespace platform::linux_impl

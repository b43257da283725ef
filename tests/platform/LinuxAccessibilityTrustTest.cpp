/*
 * Runs the whole consent flow against a private desktop, a private session bus and a fake
 * accessibility status service. Asking for trust opens a GTK dialog through the injected prompt;
 * the test finds that dialog among the toplevel windows, answers it, and compares the trust state,
 * the stored default and the property written over the bus. The desktop and the bus have to be up,
 * and the bus address exported, before GTK is initialised and the objects under test are built.
 */
#include "platform/fake/MemoryDefaults.h"
#include "platform/linux/GLibDispatch.h"
#include "platform/linux/LinuxAccessibility.h"
#include "platform/linux/TrustDialog.h"
#include "tests/platform/DesktopTestSupport.h"
#include "tests/platform/FakeBusService.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

using platform::fake::MemoryDefaults;
using platform::linux_impl::LinuxAccessibility;
using platform::linux_impl::MprisWatcher;
using namespace testing_support;

namespace {

constexpr const char* statusInterface = R"(<node>
  <interface name="org.a11y.Status">
    <property name="IsEnabled" type="b" access="readwrite"/>
    <property name="ScreenReaderEnabled" type="b" access="readwrite"/>
  </interface>
</node>)";

// Gives null when no message dialog is visible, so it serves both as a condition to wait on and as
// the check that the dialog has closed.
GtkDialog* shownDialog() {
    GtkDialog* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* link = windows; link; link = link->next)
        if (GTK_IS_MESSAGE_DIALOG(link->data) && gtk_widget_get_visible(GTK_WIDGET(link->data)))
            found = GTK_DIALOG(link->data);
    // The caller owns the list but not the windows in it, so only the list is freed.
    g_list_free(windows);
    return found;
}

std::string text(GtkDialog* dialog, const char* property) {
    gchar* value = nullptr;
    // g_object_get returns a copy of a string property, which the caller frees; a null one becomes
    // an empty string here.
    g_object_get(dialog, property, &value, nullptr);
    std::string result = value ? value : "";
    g_free(value);
    return result;
}

// The user is asked in a dialog; the answer is kept, and consent switches on the desktop's
// accessibility bus (never its screen-reader mode).
TEST(LinuxAccessibilityTrust, TheDialogsAnswerIsStoredAndConsentEnablesTheAccessibilityBus) {
    PrivateDesktop desktop;
    std::string missing;
    const auto problem = desktop.start(false, missing);
    if (!missing.empty())
        GTEST_SKIP() << missing;
    ASSERT_EQ(problem, "");
    if (!PrivateSessionBus::binary())
        GTEST_SKIP() << "dbus-daemon (Debian dbus-daemon) is needed";
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.ready());
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));

    FakeBusService status(bus.address(), statusInterface);
    std::map<std::string, bool> written;
    // Keeps each write by name, so that the test can compare the whole map: a write to
    // ScreenReaderEnabled would add a second entry and fail it.
    status.setProperty = [&](const std::string& name, GVariant* value) {
        written[name] = g_variant_get_boolean(value);
        return true;
    };
    status.serve("/org/a11y/bus");
    status.own("org.a11y.Bus");

    MprisWatcher watcher(MprisWatcher::Options{.address = bus.address()});
    MemoryDefaults defaults;
    LinuxAccessibility accessibility(watcher);
    accessibility.useDefaults(&defaults);
    platform::linux_impl::GLibDispatch mainQueue;
    accessibility.useTrustPrompt([&mainQueue](std::function<void(bool)> answered) {
        platform::linux_impl::askTrustInDialog(mainQueue, std::move(answered));
    });
    EXPECT_FALSE(accessibility.isTrusted());

    accessibility.requestTrust();
    GtkDialog* dialog = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (dialog = shownDialog()) != nullptr; }));
    EXPECT_NE(text(dialog, "secondary-text").find("play, pause, skip and seek"), std::string::npos);
    gtk_dialog_response(dialog, GTK_RESPONSE_ACCEPT);
    // Checked without running the loop: the answer has to take effect before gtk_dialog_response
    // returns. Only the write to the bus is waited for.
    EXPECT_TRUE(accessibility.isTrusted());
    EXPECT_EQ(defaults.value("accessibilityAllowed"), nlohmann::json(true));
    ASSERT_TRUE(pumpUntil([&] { return written.contains("IsEnabled"); }));
    EXPECT_EQ(written, (std::map<std::string, bool>{{"IsEnabled", true}}));
    EXPECT_FALSE(shownDialog()) << "the dialog closes with the answer";

    // Asked again, the user declines.
    accessibility.requestTrust();
    ASSERT_TRUE(pumpUntil([&] { return (dialog = shownDialog()) != nullptr; }));
    gtk_dialog_response(dialog, GTK_RESPONSE_REJECT);
    EXPECT_FALSE(accessibility.isTrusted());
    // A refusal overwrites the earlier consent with false.
    EXPECT_EQ(defaults.value("accessibilityAllowed"), nlohmann::json(false));
}

} // namespace

/*
 * Drives GSettingsAppearance through a settings backend held in memory, so the user's own settings
 * are neither read nor changed. The test writes enable-animations through a second GSettings
 * object on the same backend, runs the main context and expects reduceMotion to be the opposite
 * value.
 */
#include "platform/linux/GSettingsAppearance.h"

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>
#include <gtest/gtest.h>
#include <memory>

namespace {

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

bool hasInterfaceSchema() {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    // Looked up first because GSettings ends the process when asked for a schema that is not
    // installed; TRUE searches the parent sources too.
    GSettingsSchema* schema =
        source ? g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE)
               : nullptr;
    if (schema)
        g_settings_schema_unref(schema);
    return schema != nullptr;
}

void deliverPendingSignals() {
    // Never blocks and stops when nothing is ready; the limit of 100 ends it even if sources stay
    // ready.
    for (int i = 0; i < 100 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
}

TEST(GSettingsAppearance, TurningAnimationsOffReducesMotionAndFollowsChanges) {
    if (!hasInterfaceSchema())
        GTEST_SKIP() << "the org.gnome.desktop.interface schema (gsettings-desktop-schemas) is "
                        "not installed";
    std::unique_ptr<GSettingsBackend, ObjectUnref> backend(g_memory_settings_backend_new());
    std::unique_ptr<GSettings, ObjectUnref> desktop(
        g_settings_new_with_backend("org.gnome.desktop.interface", backend.get()));

    // Written before appearance exists, to check that it reads the starting value and not only
    // changes.
    g_settings_set_boolean(desktop.get(), "enable-animations", FALSE);
    platform::linux_impl::GSettingsAppearance appearance(backend.get());
    EXPECT_TRUE(appearance.reduceMotion());

    g_settings_set_boolean(desktop.get(), "enable-animations", TRUE);
    deliverPendingSignals();
    EXPECT_FALSE(appearance.reduceMotion());

    g_settings_set_boolean(desktop.get(), "enable-animations", FALSE);
    deliverPendingSignals();
    EXPECT_TRUE(appearance.reduceMotion());
}

} // namespace

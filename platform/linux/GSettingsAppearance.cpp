/*
 * Turns one desktop boolean into a cached, inverted flag. The constructor checks that schema and
 * key exist, reads the value once and connects a handler that stores later values; leaving early
 * at any check keeps the flag false and settings_ without a GSettings object.
 */
#include "platform/linux/GSettingsAppearance.h"

#include <gio/gio.h>

namespace platform::linux_impl {

namespace {
constexpr const char* interfaceSchema = "org.gnome.desktop.interface";
constexpr const char* animationsKey = "enable-animations";
} // namespace

struct GSettingsAppearance::Settings {
    GSettings* settings = nullptr;
    gulong handler = 0;

    ~Settings() {
        if (settings) {
            // The handler's data is the GSettingsAppearance being destroyed, so it goes before our
            // reference does.
            if (handler)
                g_signal_handler_disconnect(settings, handler);
            g_object_unref(settings);
        }
    }
};

GSettingsAppearance::GSettingsAppearance() : GSettingsAppearance(nullptr) {}

GSettingsAppearance::GSettingsAppearance(GSettingsBackend* backend)
    : settings_(std::make_unique<Settings>()) {
    // g_settings_new() aborts on a missing schema, so look it up first.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source)
        return;
    // TRUE also searches the parent sources, so a schema installed in any of them is found.
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, interfaceSchema, TRUE);
    if (!schema)
        return;
    // Reading a key the schema lacks aborts just as a missing schema does.
    const bool hasKey = g_settings_schema_has_key(schema, animationsKey);
    g_settings_schema_unref(schema);
    if (!hasKey)
        return;
    settings_->settings = backend ? g_settings_new_with_backend(interfaceSchema, backend)
                                  : g_settings_new(interfaceSchema);
    reduceMotion_ = !g_settings_get_boolean(settings_->settings, animationsKey);
    auto changed = +[](GSettings* settings, gchar* key, gpointer self) {
        static_cast<GSettingsAppearance*>(self)->reduceMotion_ =
            !g_settings_get_boolean(settings, key);
    };
    settings_->handler = g_signal_connect(settings_->settings, "changed::enable-animations",
                                          G_CALLBACK(changed), this);
}

GSettingsAppearance::~GSettingsAppearance() = default;

} // namespace platform::linux_impl

/*
 * Passes a second start's URLs to the instance that owns the application id on the session bus.
 * After checking for an owner it sends Activate, or Open with the URIs and a hint made by
 * urlTextsHint; urlTextsFromHint reads that hint back, so the two must agree on prefix and text
 * form.
 */
#include "platform/linux/RunningInstance.h"

#include "platform/linux/BusConnection.h"
#include "platform/linux/GLibHandles.h"

#include <gio/gio.h>
#include <memory>
#include <string_view>

namespace platform::linux_impl {

namespace {

bool hasOwner(GDBusConnection* bus, const std::string& name) {
    VariantPtr reply(g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr));
    gboolean owned = FALSE;
    // A call that fails or takes longer than 2000 ms leaves no reply and counts as no owner.
    if (reply)
        g_variant_get(reply.get(), "(b)", &owned);
    return owned;
}

// The result is a floating reference, which the g_variant_new call it is passed to takes over.
GVariant* emptyPlatformData() {
    return g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0);
}

} // namespace

namespace {
// Marks a hint as ours; the rest is the texts as a GVariant string array in its text form.
constexpr std::string_view urlTextsPrefix = "noctavel-url-texts ";
} // namespace

std::string urlTextsHint(const std::vector<std::string>& urls) {
    GVariantBuilder texts;
    g_variant_builder_init(&texts, G_VARIANT_TYPE_STRING_ARRAY);
    for (const auto& url : urls)
        g_variant_builder_add(&texts, "s", url.c_str());
    VariantPtr value(g_variant_ref_sink(g_variant_builder_end(&texts)));
    std::unique_ptr<gchar, decltype(&g_free)> printed(g_variant_print(value.get(), FALSE), &g_free);
    return std::string(urlTextsPrefix) + printed.get();
}

std::optional<std::vector<std::string>> urlTextsFromHint(const char* hint) {
    if (!hint)
        return std::nullopt;
    const std::string_view text(hint);
    if (!text.starts_with(urlTextsPrefix))
        return std::nullopt;
    const std::string printed(text.substr(urlTextsPrefix.size()));
    // The type is passed in because an empty list prints as [], which does not tell its element
    // type.
    VariantPtr value(
        g_variant_parse(G_VARIANT_TYPE_STRING_ARRAY, printed.c_str(), nullptr, nullptr, nullptr));
    if (!value)
        return std::nullopt;
    std::vector<std::string> urls;
    GVariantIter iterator;
    g_variant_iter_init(&iterator, value.get());
    const gchar* url = nullptr;
    // The format "&s" lends a pointer into value, so the text is copied and not freed.
    while (g_variant_iter_next(&iterator, "&s", &url))
        urls.emplace_back(url);
    return urls;
}

std::vector<std::string> urlArguments(const std::vector<std::string>& arguments) {
    std::vector<std::string> urls;
    for (const auto& argument : arguments) {
        gchar* scheme = g_uri_parse_scheme(argument.c_str());
        if (scheme)
            urls.push_back(argument);
        g_free(scheme);
    }
    return urls;
}

std::string applicationObjectPath(const std::string& applicationId) {
    std::string path = "/" + applicationId;
    // For example, "a.b-c" becomes "/a/b_c", as D-Bus allows no hyphen in an object path.
    for (char& c : path)
        if (c == '.')
            c = '/';
        else if (c == '-')
            c = '_';
    return path;
}

bool handOverToRunningInstance(const std::string& applicationId,
                               const std::vector<std::string>& urls) {
    // Only a bus that already runs: none means no running instance, and GLib's own way in
    // would start one (X11 autolaunch) and leave it behind.
    auto bus = connectToBus(sessionBusAddress());
    if (!bus || !hasOwner(bus.get(), applicationId))
        return false;
    GVariant* parameters = nullptr;
    const char* method = "Activate";
    if (urls.empty()) {
        parameters = g_variant_new("(@a{sv})", emptyPlatformData());
    } else {
        GVariantBuilder uris;
        g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
        for (const auto& url : urls)
            g_variant_builder_add(&uris, "s", url.c_str());
        parameters =
            g_variant_new("(ass@a{sv})", &uris, urlTextsHint(urls).c_str(), emptyPlatformData());
        method = "Open";
    }
    GError* raw = nullptr;
    // The owner may have left since the check; without auto-start the call then fails, and the
    // caller gets false.
    VariantPtr reply(g_dbus_connection_call_sync(
        bus.get(), applicationId.c_str(), applicationObjectPath(applicationId).c_str(),
        "org.gtk.Application", method, parameters, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000,
        nullptr, &raw));
    ErrorPtr error(raw);
    return reply != nullptr;
}

} // namespace platform::linux_impl

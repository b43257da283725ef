#include "platform/linux/MprisPlayerSnapshot.h"

#include "platform/OutsideText.h"
#include "platform/linux/GLibHandles.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace platform::linux_impl {

namespace {

// The entry's value, with one stray level of boxing removed; null when missing.
VariantPtr entry(GVariant* dictionary, const char* key) {
    VariantPtr value(g_variant_lookup_value(dictionary, key, nullptr));
    if (value && g_variant_is_of_type(value.get(), G_VARIANT_TYPE_VARIANT))
        value.reset(g_variant_get_variant(value.get()));
    return value;
}

bool isText(GVariant* value) {
    return g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ||
           g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH);
}

using Bound = std::string (*)(std::string_view);

// The entry's text, cut by the bound; empty when missing or not text.
std::string text(GVariant* dictionary, const char* key, Bound bound = outside::text) {
    const auto value = entry(dictionary, key);
    if (!value || !isText(value.get()))
        return {};
    return bound(g_variant_get_string(value.get(), nullptr));
}

// A list of texts (or one text), only as many entries as are ever used, each cut.
std::vector<std::string> texts(GVariant* dictionary, const char* key) {
    const auto value = entry(dictionary, key);
    if (!value)
        return {};
    if (isText(value.get()))
        return {outside::text(g_variant_get_string(value.get(), nullptr))};
    std::vector<std::string> all;
    if (g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING_ARRAY)) {
        const gsize count =
            std::min<gsize>(g_variant_n_children(value.get()), outside::listEntries);
        for (gsize index = 0; index < count; ++index) {
            const VariantPtr item(g_variant_get_child_value(value.get(), index));
            all.push_back(outside::text(g_variant_get_string(item.get(), nullptr)));
        }
    }
    return all;
}

std::optional<std::int64_t> nonNegative(std::int64_t value) {
    if (value < 0)
        return std::nullopt;
    return value;
}

// A length in microseconds, whichever number type (or decimal text) the player chose.
std::optional<std::int64_t> microseconds(GVariant* dictionary, const char* key) {
    const auto value = entry(dictionary, key);
    if (!value)
        return std::nullopt;
    constexpr auto largest = std::numeric_limits<std::int64_t>::max();
    switch (g_variant_classify(value.get())) {
    case G_VARIANT_CLASS_INT64:
        return nonNegative(g_variant_get_int64(value.get()));
    case G_VARIANT_CLASS_UINT64:
        return static_cast<std::int64_t>(
            std::min<guint64>(g_variant_get_uint64(value.get()), largest));
    case G_VARIANT_CLASS_INT32:
        return nonNegative(g_variant_get_int32(value.get()));
    case G_VARIANT_CLASS_UINT32:
        return static_cast<std::int64_t>(g_variant_get_uint32(value.get()));
    case G_VARIANT_CLASS_DOUBLE: {
        const double number = g_variant_get_double(value.get());
        if (!std::isfinite(number) || number < 0 || number >= static_cast<double>(largest))
            return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    case G_VARIANT_CLASS_STRING: {
        const char* digits = g_variant_get_string(value.get(), nullptr);
        const char* end = digits + std::char_traits<char>::length(digits);
        std::int64_t number = 0;
        const auto [stop, problem] = std::from_chars(digits, end, number);
        if (problem != std::errc() || stop != end)
            return std::nullopt;
        return nonNegative(number);
    }
    default:
        return std::nullopt;
    }
}

} // namespace

MprisMetadata MprisMetadata::parse(GVariant* dictionary) {
    MprisMetadata metadata;
    if (!dictionary || !g_variant_is_of_type(dictionary, G_VARIANT_TYPE_VARDICT))
        return metadata;
    metadata.trackId = text(dictionary, "mpris:trackid", outside::identifier);
    metadata.title = text(dictionary, "xesam:title");
    metadata.artists = texts(dictionary, "xesam:artist");
    metadata.album = text(dictionary, "xesam:album");
    metadata.albumArtists = texts(dictionary, "xesam:albumArtist");
    metadata.lengthMicroseconds = microseconds(dictionary, "mpris:length");
    metadata.url = text(dictionary, "xesam:url", outside::url);
    metadata.artUrl = text(dictionary, "mpris:artUrl", outside::url);
    return metadata;
}

std::optional<double> MprisPlayerSnapshot::positionAt(double now) const {
    if (!positionMicroseconds)
        return std::nullopt;
    double seconds = static_cast<double>(*positionMicroseconds) / 1e6;
    if (playing())
        seconds += std::max(now - positionObservedAt, 0.0) * std::max(rate, 0.0);
    if (metadata.lengthMicroseconds && *metadata.lengthMicroseconds > 0)
        seconds = std::min(seconds, static_cast<double>(*metadata.lengthMicroseconds) / 1e6);
    return std::max(seconds, 0.0);
}

} // namespace platform::linux_impl

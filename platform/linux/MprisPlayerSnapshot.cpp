/*
 * Turns the loosely typed GVariant data that players send into bounded C++ values.
 * MprisMetadata::parse reads a metadata dictionary through small helpers that check the type
 * before reading, since GLib's getters demand the right one, and that cut texts and clamp numbers.
 * applyProperties folds a properties dictionary into an existing snapshot, then settles the
 * position from a copy of the earlier state. positionAt works out the current position from the
 * stored one without changing anything. Nothing here locks, so a snapshot shared between threads
 * needs its owner's lock.
 */
#include "platform/linux/MprisPlayerSnapshot.h"

#include "platform/OutsideText.h"
#include "platform/linux/GLibHandles.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace platform::linux_impl {

namespace {

const double longestSeconds = static_cast<double>(longestMicroseconds) / 1e6;

// The entry's value, with one stray level of boxing removed; null when missing.
VariantPtr entry(GVariant* dictionary, const char* key) {
    // The lookup already unwraps the dictionary's own variant, so a variant still found here is
    // one the player boxed twice.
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
        // The count is limited before the loop, so a huge list costs no more than listEntries
        // copies.
        const gsize count =
            std::min<gsize>(g_variant_n_children(value.get()), outside::listEntries);
        for (gsize index = 0; index < count; ++index) {
            const VariantPtr item(g_variant_get_child_value(value.get(), index));
            all.push_back(outside::text(g_variant_get_string(item.get(), nullptr)));
        }
    }
    return all;
}

// The view borrows from the variant and must not outlive it; applyProperties copies it at once
// through the outside:: functions.
std::string_view stringOf(GVariant* value) {
    if (value && (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ||
                  g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH)))
        return g_variant_get_string(value, nullptr);
    return {};
}

std::optional<bool> boolOf(GVariant* value) {
    if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN))
        return g_variant_get_boolean(value) != FALSE;
    return std::nullopt;
}

// A rate within ±fastestRate; absent for another type or a number that is not finite.
std::optional<double> rateOf(GVariant* value) {
    if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE_DOUBLE))
        return std::nullopt;
    const double rate = g_variant_get_double(value);
    // Must come before the clamp, because std::clamp gives no usable result for NaN.
    if (!std::isfinite(rate))
        return std::nullopt;
    return std::clamp(rate, -fastestRate, fastestRate);
}

std::optional<std::int64_t> nonNegative(std::int64_t value) {
    if (value < 0)
        return std::nullopt;
    return std::min(value, longestMicroseconds);
}

// A length in microseconds, whichever number type (or decimal text) the player chose.
std::optional<std::int64_t> microseconds(GVariant* dictionary, const char* key) {
    const auto value = entry(dictionary, key);
    if (!value)
        return std::nullopt;
    switch (g_variant_classify(value.get())) {
    case G_VARIANT_CLASS_INT64:
    case G_VARIANT_CLASS_UINT64:
        return mprisMicroseconds(value.get());
    case G_VARIANT_CLASS_INT32:
        return nonNegative(g_variant_get_int32(value.get()));
    case G_VARIANT_CLASS_UINT32:
        // No cap is needed: the largest uint32, 4,294,967,295 µs, is about 71 minutes and far
        // below longestMicroseconds.
        return static_cast<std::int64_t>(g_variant_get_uint32(value.get()));
    case G_VARIANT_CLASS_DOUBLE: {
        const double number = g_variant_get_double(value.get());
        if (!std::isfinite(number) || number < 0)
            return std::nullopt;
        // Compared before the cast, because converting a double beyond the int64 range is
        // undefined. The fraction is dropped: 1500.9 gives 1500.
        return number >= static_cast<double>(longestMicroseconds)
                   ? longestMicroseconds
                   : static_cast<std::int64_t>(number);
    }
    case G_VARIANT_CLASS_STRING: {
        const char* digits = g_variant_get_string(value.get(), nullptr);
        const char* end = digits + std::char_traits<char>::length(digits);
        std::int64_t number = 0;
        const auto [stop, problem] = std::from_chars(digits, end, number);
        // The whole string must be one decimal number: "215000000" gives 215 seconds, while "3:35"
        // and "12.5" stop early and a number too big for int64 reports an error, all giving
        // nullopt.
        if (problem != std::errc() || stop != end)
            return std::nullopt;
        return nonNegative(number);
    }
    default:
        return std::nullopt;
    }
}

} // namespace

std::int64_t microsecondsFromSeconds(double seconds) {
    if (!(seconds > 0))
        return 0; // also NaN
    if (seconds >= longestSeconds)
        return longestMicroseconds;
    // Rounds to the nearest microsecond, so 1.2345678 s gives 1234568. The range checks above keep
    // llround within int64.
    return std::min<std::int64_t>(std::llround(seconds * 1e6), longestMicroseconds);
}

std::optional<std::int64_t> mprisMicroseconds(GVariant* value) {
    if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_INT64)) {
        const std::int64_t number = g_variant_get_int64(value);
        if (number < 0)
            return std::nullopt;
        return std::min(number, longestMicroseconds);
    }
    // Compared as unsigned before the cast, so a value above the int64 range is capped instead of
    // turning negative.
    if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_UINT64))
        return static_cast<std::int64_t>(
            std::min<guint64>(g_variant_get_uint64(value), longestMicroseconds));
    return std::nullopt;
}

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

// For example, 60,000,000 µs observed at 100 while playing at rate 1.5 gives 60 + 10 × 1.5 = 75
// seconds at 110; a length of 70,000,000 µs caps that at 70.
std::optional<double> MprisPlayerSnapshot::positionAt(double now) const {
    if (!positionMicroseconds)
        return std::nullopt;
    double seconds = static_cast<double>(*positionMicroseconds) / 1e6;
    // The rate is checked where it is taken in; this keeps a snapshot filled in by hand defined.
    const double running = std::isfinite(rate) ? std::clamp(rate, 0.0, fastestRate) : 0.0;
    const double elapsed = now - positionObservedAt;
    // Neither a `now` earlier than the observation nor a negative rate, clamped to 0 above, runs
    // the position backwards.
    if (playing() && elapsed > 0)
        seconds += elapsed * running;
    // A length of 0 is treated as unknown; capping by it would pin the position to the start.
    if (metadata.lengthMicroseconds && *metadata.lengthMicroseconds > 0)
        seconds = std::min(seconds, static_cast<double>(*metadata.lengthMicroseconds) / 1e6);
    return std::clamp(seconds, 0.0, longestSeconds);
}

void MprisPlayerSnapshot::applyProperties(GVariant* properties, double now) {
    if (!properties || !g_variant_is_of_type(properties, G_VARIANT_TYPE_VARDICT))
        return;
    GVariantIter iter;
    g_variant_iter_init(&iter, properties);
    const gchar* name = nullptr;
    GVariant* raw = nullptr;
    // Properties come in any order, and status, rate and track may change in one dictionary, so
    // the carrying-over below needs the state from before the first of them.
    const auto before = *this;
    bool positionGiven = false;
    // The loop unreferences `raw` at each step and `name` points into the dictionary, so neither
    // may be kept; leaving the loop early would mean unreferencing `raw` by hand.
    while (g_variant_iter_loop(&iter, "{&sv}", &name, &raw)) {
        const std::string_view key(name);
        if (key == "Identity")
            identity = outside::text(stringOf(raw));
        else if (key == "DesktopEntry")
            desktopEntry = outside::identifier(stringOf(raw));
        else if (key == "CanRaise")
            can.canRaise = boolOf(raw).value_or(false);
        else if (key == "PlaybackStatus")
            playbackStatus = outside::identifier(stringOf(raw));
        else if (key == "Metadata")
            metadata = MprisMetadata::parse(raw);
        else if (key == "Rate") {
            if (const auto given = rateOf(raw))
                rate = *given;
        } else if (key == "Position") {
            if (const auto position = mprisMicroseconds(raw)) {
                positionMicroseconds = *position;
                positionObservedAt = now;
                positionGiven = true;
            }
        } else if (key == "CanControl")
            can.canControl = boolOf(raw).value_or(false);
        else if (key == "CanPlay")
            can.canPlay = boolOf(raw).value_or(false);
        else if (key == "CanPause")
            can.canPause = boolOf(raw).value_or(false);
        else if (key == "CanGoNext")
            can.canGoNext = boolOf(raw).value_or(false);
        else if (key == "CanGoPrevious")
            can.canGoPrevious = boolOf(raw).value_or(false);
        else if (key == "CanSeek")
            can.canSeek = boolOf(raw).value_or(false);
    }
    // Until the player answers with the new position, carry the old one over the change: it
    // ran on while playing and stops where it was; a new track starts at its beginning.
    const bool statusChanged = before.playbackStatus != playbackStatus;
    const bool trackChanged = !before.metadata.sameTrackAs(metadata);
    // The track test comes first: the old track's progress must not be carried into a new one,
    // whatever else changed. An unknown position stays unknown.
    if (!positionGiven && trackChanged && before.positionMicroseconds) {
        positionMicroseconds = 0;
        positionObservedAt = now;
    } else if (!positionGiven && (statusChanged || before.rate != rate) &&
               before.positionMicroseconds) {
        // Uses the old status and rate: when playing at rate 1 from 60 s observed at 100, a pause
        // applied at 110 stores 70,000,000 µs, observed at 110.
        positionMicroseconds = microsecondsFromSeconds(before.positionAt(now).value_or(0));
        positionObservedAt = now;
    }
    // Judged by the new status, so a change to paused leaves the earlier time in place.
    if (playing())
        lastPlayingAt = now;
}

} // namespace platform::linux_impl

/*
 * Turns the now-playing entry of a preferences property list into a PodcastWidget. The bytes are
 * parsed as a plist, the JSON data inside is handed on to fromJSON, and one Reader pulls the
 * fields out of the resulting object. The Reader notes a bad value in its flag and carries on, so
 * the flag means something only after the last field has been read. A failure at either layer
 * comes out as the same empty optional.
 */
#include "media/PodcastWidget.h"

#include "platform/JsonFields.h"

#include <cmath>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <plist/plist.h>

namespace {

using PropertyList = std::unique_ptr<std::remove_pointer_t<plist_t>, decltype(&plist_free)>;

// Reads the record's keys by their declared types: a key that is missing or null is an absent
// detail, one of another type breaks the whole record, so a record we do not understand is not
// half-read into an item with an empty identity.
struct Reader {
    const nlohmann::json& record;
    bool broken = false;

    std::optional<double> number(const char* key) {
        try {
            const auto* value = jsonfields::optional(record, key);
            if (!value)
                return std::nullopt;
            const double number = jsonfields::number(*value);
            if (std::isfinite(number))
                return number;
        } catch (const jsonfields::Undecodable&) {
        }
        // Reached by a value of the wrong type and by a number that is not finite; absent and good
        // values have already returned.
        broken = true;
        return std::nullopt;
    }

    std::optional<bool> flag(const char* key) {
        try {
            const auto* value = jsonfields::optional(record, key);
            return value ? std::optional(jsonfields::boolean(*value)) : std::nullopt;
        } catch (const jsonfields::Undecodable&) {
            broken = true;
            return std::nullopt;
        }
    }

    // A map of texts, required.
    std::map<std::string, std::string> texts(const char* key) {
        std::map<std::string, std::string> texts;
        try {
            const auto* value = jsonfields::optional(record, key);
            // Unlike the other two readers, a missing or null key is an error here, and throwing
            // sends it through the same handler as a wrong type. An empty object still passes and
            // gives an empty map.
            if (!value)
                throw jsonfields::Undecodable{};
            jsonfields::requireObject(*value);
            for (const auto& [name, text] : value->items())
                texts.emplace(name, jsonfields::text(text));
        } catch (const jsonfields::Undecodable&) {
            broken = true;
            return {};
        }
        return texts;
    }
};

} // namespace

std::optional<PodcastWidget> PodcastWidget::fromJSON(std::string_view json) {
    // With exceptions turned off, malformed text gives a discarded value instead of a throw.
    const auto record = nlohmann::json::parse(json, nullptr, false);
    if (record.is_discarded() || !record.is_object())
        return std::nullopt;
    Reader reader{record};
    PodcastWidget widget;
    widget.currentEpisodeID = reader.texts("currentEpisodeID");
    widget.duration = reader.number("duration");
    widget.timeRemaining = reader.number("timeRemaining");
    widget.isPlaying = reader.flag("isPlaying");
    widget.predictedCompletionDate = reader.number("predictedCompletionDate");
    if (reader.broken)
        return std::nullopt;
    return widget;
}

std::optional<PodcastWidget> PodcastWidget::fromPreferences(std::span<const std::uint8_t> bytes) {
    // The parser takes a 32-bit length, so a larger buffer would be cut short by the cast below.
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    plist_t parsed = nullptr;
    plist_from_memory(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::uint32_t>(bytes.size()), &parsed);
    // Takes ownership before the first check, so each return below frees the tree. The entry and
    // its data pointer are borrowed from that tree and must not outlive this variable.
    const PropertyList preferences(parsed, &plist_free);
    if (!preferences || plist_get_node_type(preferences.get()) != PLIST_DICT)
        return std::nullopt;
    const plist_t entry = plist_dict_get_item(preferences.get(), preferencesKey);
    if (!entry || plist_get_node_type(entry) != PLIST_DATA)
        return std::nullopt;
    uint64_t length = 0;
    const char* data = plist_get_data_ptr(entry, &length);
    if (!data)
        return std::nullopt;
    return fromJSON(std::string_view(data, length));
}

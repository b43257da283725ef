#include "media/PodcastWidget.h"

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

    const nlohmann::json* present(const char* key) const {
        const auto found = record.find(key);
        return found == record.end() || found->is_null() ? nullptr : &*found;
    }

    std::optional<double> number(const char* key) {
        const auto* value = present(key);
        if (!value)
            return std::nullopt;
        if (!value->is_number() || !std::isfinite(value->get<double>())) {
            broken = true;
            return std::nullopt;
        }
        return value->get<double>();
    }

    std::optional<bool> flag(const char* key) {
        const auto* value = present(key);
        if (!value)
            return std::nullopt;
        if (!value->is_boolean()) {
            broken = true;
            return std::nullopt;
        }
        return value->get<bool>();
    }

    // A map of texts, required.
    std::map<std::string, std::string> texts(const char* key) {
        std::map<std::string, std::string> texts;
        const auto* value = present(key);
        if (!value || !value->is_object()) {
            broken = true;
            return texts;
        }
        for (const auto& [name, text] : value->items()) {
            if (!text.is_string()) {
                broken = true;
                return {};
            }
            texts.emplace(name, text.get<std::string>());
        }
        return texts;
    }
};

} // namespace

std::optional<PodcastWidget> PodcastWidget::fromJSON(std::string_view json) {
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
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    plist_t parsed = nullptr;
    plist_from_memory(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::uint32_t>(bytes.size()), &parsed);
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

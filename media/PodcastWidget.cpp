#include "media/PodcastWidget.h"

#include <cmath>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <plist/plist.h>

namespace {

using PropertyList = std::unique_ptr<std::remove_pointer_t<plist_t>, decltype(&plist_free)>;

// A finite number; other types and values read as missing, so a record written by a newer
// Podcasts loses a detail rather than the whole record.
std::optional<double> number(const nlohmann::json& record, const char* key) {
    const auto found = record.find(key);
    if (found == record.end() || !found->is_number())
        return std::nullopt;
    const double value = found->get<double>();
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

std::optional<bool> flag(const nlohmann::json& record, const char* key) {
    const auto found = record.find(key);
    if (found == record.end() || !found->is_boolean())
        return std::nullopt;
    return found->get<bool>();
}

} // namespace

std::optional<PodcastWidget> PodcastWidget::fromJSON(std::string_view json) {
    const auto record = nlohmann::json::parse(json, nullptr, false);
    if (record.is_discarded() || !record.is_object())
        return std::nullopt;
    const auto ids = record.find("currentEpisodeID");
    if (ids == record.end() || !ids->is_object())
        return std::nullopt;

    PodcastWidget widget;
    for (const auto& [key, value] : ids->items())
        if (value.is_string())
            widget.currentEpisodeID.emplace(key, value.get<std::string>());
    widget.duration = number(record, "duration");
    widget.timeRemaining = number(record, "timeRemaining");
    widget.isPlaying = flag(record, "isPlaying");
    widget.predictedCompletionDate = number(record, "predictedCompletionDate");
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

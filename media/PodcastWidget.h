#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The now-playing record Podcasts keeps for its widget: the episode's identifiers and, when
// known, its timing and play state.
struct PodcastWidget {
    // The preferences entry that holds the record, as JSON data.
    static constexpr const char* preferencesKey = "widgetNowPlayingInfo";

    // From the JSON the record is written in; absent when it is not one.
    static std::optional<PodcastWidget> fromJSON(std::string_view json);
    // From the bytes of Podcasts' preferences file (a binary or XML property list whose top
    // level is a map); absent when the file holds no record.
    static std::optional<PodcastWidget> fromPreferences(std::span<const std::uint8_t> bytes);

    // "adamId", "uuid", "episodeUuid", "guid"… and their values.
    std::map<std::string, std::string> currentEpisodeID;
    std::optional<double> duration;      // seconds
    std::optional<double> timeRemaining; // seconds
    std::optional<bool> isPlaying;
    // When the episode will end at the current pace, in seconds since 2001-01-01 00:00:00 UTC.
    std::optional<double> predictedCompletionDate;
};

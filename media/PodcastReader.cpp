// Apple Podcasts: the now-playing record it keeps for its widget, its episode library, its
// playback menu and its mini player.
#include "media/Accessibility.h"
#include "media/AudioStatus.h"
#include "media/MediaSource.h"
#include "platform/Services.h"
#include "platform/posix/BoundedFile.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr std::string_view preferencesFile =
    "/Library/Preferences/243LU875E5.groups.com.apple.podcasts.plist";
// A preferences file is a few kilobytes; anything far larger is not one to parse.
constexpr std::size_t preferencesSizeLimit = 8 * 1024 * 1024;
constexpr std::string_view miniPlayerPrefix = "podcasts.miniPlayer.contentView";
constexpr std::string_view metadataRegionPrefix = "podcasts.miniPlayer.metadataRegion";
constexpr int miniPlayerSearchDepth = 8;

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The mini player's title: the description of the generic element in its metadata region.
std::optional<std::string> miniPlayerTitle(const platform::ElementRef& contentView) {
    for (const auto& child : Accessibility::children(contentView)) {
        const auto identifier = Accessibility::string(child, "AXIdentifier");
        if (!identifier || !startsWith(*identifier, metadataRegionPrefix))
            continue;
        for (const auto& element : Accessibility::children(child))
            if (Accessibility::string(element, "AXRole") == "AXGenericElement")
                return Accessibility::string(element, "AXDescription");
        return std::nullopt;
    }
    return std::nullopt;
}

platform::ElementRef findMiniPlayer(const std::vector<platform::ElementRef>& elements, int depth) {
    if (depth > miniPlayerSearchDepth)
        return nullptr;
    for (const auto& element : elements) {
        const auto role = Accessibility::string(element, "AXRole");
        if (role != "AXWindow" && role != "AXGroup")
            continue;
        const auto identifier = Accessibility::string(element, "AXIdentifier");
        if (identifier && startsWith(*identifier, miniPlayerPrefix))
            return element;
        if (auto found = findMiniPlayer(Accessibility::children(element), depth + 1))
            return found;
    }
    return nullptr;
}

std::string joinedSortedValues(const std::map<std::string, std::string>& ids) {
    std::vector<std::string> values;
    for (const auto& [key, value] : ids)
        values.push_back(value);
    std::sort(values.begin(), values.end());
    std::string joined;
    for (const auto& value : values) {
        if (!joined.empty())
            joined += ":";
        joined += value;
    }
    return joined;
}

} // namespace

std::optional<PodcastWidget> MediaSource::podcastWidget() const {
    const auto bytes = platform::posix::readRegularFile(podcastGroup + std::string(preferencesFile),
                                                        preferencesSizeLimit)
                           .value_or(std::vector<std::uint8_t>());
    return PodcastWidget::fromPreferences(bytes);
}

platform::ElementRef MediaSource::podcastMiniPlayer(const platform::ElementRef& application) {
    const auto windows = Accessibility::value(application, "AXWindows");
    const auto* list =
        windows ? std::get_if<std::vector<platform::ElementRef>>(&*windows) : nullptr;
    if (!list)
        return nullptr;
    return findMiniPlayer(*list, 1);
}

std::optional<MediaItem> MediaSource::readPodcast(const platform::RunningApplication& application) {
    const auto widget = podcastWidget();
    const bool sounding = AudioStatus::isPlaying(application.pid);
    const bool canControl = trusted();

    // The menu knows best: it offers "pause" exactly while an episode plays.
    platform::ElementRef element;
    std::optional<bool> menuPlaying;
    if (canControl) {
        element = Accessibility::app(application.pid);
        if (auto control = podcastsControl(element, {"play", "pause", "play_pause"})) {
            const auto identifier = Accessibility::string(control, "AXIdentifier");
            if (identifier == "pause")
                menuPlaying = true;
            else if (identifier == "play")
                menuPlaying = false;
        }
    }
    bool playing = false;
    if (menuPlaying)
        playing = *menuPlaying;
    else if (sounding)
        playing = true;
    else if (widget && widget->isPlaying)
        playing = *widget->isPlaying;

    double remaining = 0;
    double duration = 0;
    std::optional<Episode> episode;
    if (widget) {
        if (widget->isPlaying == true && widget->predictedCompletionDate)
            remaining = *widget->predictedCompletionDate -
                        platform::secondsSinceReferenceDate(platform::services().clock->now());
        else
            remaining = widget->timeRemaining.value_or(0);
        remaining = std::max(remaining, 0.0);
        duration = widget->duration.value_or(0);
        episode = loadEpisode(widget->currentEpisodeID);
    }

    std::string title;
    std::string subtitle;
    std::optional<std::string> artwork;
    std::optional<std::string> miniTitle;
    if (!episode && element)
        if (auto contentView = podcastMiniPlayer(element))
            miniTitle = miniPlayerTitle(contentView);
    if (episode) {
        title = episode->title;
        subtitle = episode->show;
        artwork = episode->artwork;
    } else if (miniTitle) {
        title = *miniTitle;
        subtitle = "Apple Podcasts";
    } else if (lastKnownPodcast_) {
        title = lastKnownPodcast_->title;
        subtitle = lastKnownPodcast_->subtitle;
        artwork = lastKnownPodcast_->artworkURL;
    } else if (widget || playing) {
        title = "Apple Podcasts";
        subtitle = playing ? "Podcast playing" : "Podcast paused";
    } else {
        return std::nullopt;
    }

    std::string identity = widget ? joinedSortedValues(widget->currentEpisodeID) : title;
    MediaItem item{.identity = std::move(identity),
                   .bundle = std::string(PlayerBundles::podcast),
                   .title = std::move(title),
                   .subtitle = std::move(subtitle),
                   .artworkURL = std::move(artwork),
                   .duration = duration,
                   .remaining = remaining,
                   .playing = playing,
                   .canControl = canControl};
    lastKnownPodcast_ = item;
    return item;
}

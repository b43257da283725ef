/*
 * Builds one media item for Apple Podcasts by combining sources that may each be missing. A
 * reading takes times and identifiers from the widget's preferences, looks the episode up in the
 * library, and uses the accessibility tree for the play state and, if the library has no answer,
 * for the title. The previous item fills in when neither names the episode, and each new item
 * replaces it. The menu and mini player searches are static and depend on the application element
 * they are given, so they also work without a reader.
 */
#include "media/PodcastReader.h"

#include "media/Accessibility.h"
#include "media/AudioStatus.h"
#include "model/PlayerBundles.h"
#include "platform/Services.h"
#include "platform/posix/BoundedFile.h"
#include "platform/posix/UserFolders.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr std::string_view containerInHome =
    "/Library/Group Containers/243LU875E5.groups.com.apple.podcasts";
constexpr std::string_view preferencesFile =
    "/Library/Preferences/243LU875E5.groups.com.apple.podcasts.plist";
// A preferences file is a few kilobytes; anything far larger is not one to parse.
constexpr std::size_t preferencesSizeLimit = 8 * 1024 * 1024;
constexpr std::string_view miniPlayerPrefix = "podcasts.miniPlayer.contentView";
constexpr std::string_view metadataRegionPrefix = "podcasts.miniPlayer.metadataRegion";
constexpr int miniPlayerSearchDepth = 8;

// substr shortens itself to the text's length, so a text shorter than the prefix compares unequal
// rather than failing.
bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The mini player's title: the description of the generic element in its metadata region.
std::optional<std::string> miniPlayerTitle(const platform::ElementRef& contentView) {
    // The first metadata region decides; without a generic element in it there is no title.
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

// Searches depth first and enters windows and groups only, which together with the depth limit
// keeps it out of most of the tree. An element without a role is skipped along with its children.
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

// Sorts by value, because the map is ordered by key: uuid "b" and adamId "a" give "a:b", whichever
// keys carry them. An empty map gives an empty string.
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

std::string PodcastReader::standardContainer() {
    return platform::posix::UserFolders::home().string() + std::string(containerInHome);
}

// The library is built from `container_`, not from the parameter, which has been moved from by
// then. This relies on `container_` being declared before `library_`.
PodcastReader::PodcastReader(std::string container)
    : container_(std::move(container)), library_(container_) {}

std::optional<PodcastWidget> PodcastReader::widget() const {
    // A file that cannot be read, or exceeds the limit, becomes empty bytes, and the parser
    // decides what those mean.
    const auto bytes = platform::posix::readRegularFile(container_ + std::string(preferencesFile),
                                                        preferencesSizeLimit)
                           .value_or(std::vector<std::uint8_t>());
    return PodcastWidget::fromPreferences(bytes);
}

platform::ElementRef PodcastReader::miniPlayer(const platform::ElementRef& application) {
    const auto windows = Accessibility::value(application, "AXWindows");
    const auto* list =
        windows ? std::get_if<std::vector<platform::ElementRef>>(&*windows) : nullptr;
    if (!list)
        return nullptr;
    // Windows count as level 1, so the search looks at eight levels in all.
    return findMiniPlayer(*list, 1);
}

std::optional<MediaItem> PodcastReader::read(const platform::RunningApplication& application) {
    const auto widget = this->widget();
    const bool sounding = AudioStatus::isPlaying(application.pid);
    const bool canControl = Accessibility::trusted();

    // The menu knows best: it offers "pause" exactly while an episode plays.
    platform::ElementRef element;
    // Stays empty without accessibility access, without an enabled menu item, or when the item is
    // "play_pause", which does not tell the state.
    std::optional<bool> menuPlaying;
    if (canControl) {
        element = Accessibility::app(application.pid);
        if (auto toggle = control(element, {"play", "pause", "play_pause"})) {
            const auto identifier = Accessibility::string(toggle, "AXIdentifier");
            if (identifier == "pause")
                menuPlaying = true;
            else if (identifier == "play")
                menuPlaying = false;
        }
    }
    // Menu first, then sound, then the widget's record. A menu offering "play" therefore means
    // paused even if the process is still sounding.
    bool playing = false;
    if (menuPlaying)
        playing = *menuPlaying;
    else if (sounding)
        playing = true;
    else if (widget && widget->isPlaying)
        playing = *widget->isPlaying;

    double remaining = 0;
    double duration = 0;
    std::optional<PodcastLibrary::Episode> episode;
    if (widget) {
        // While playing, the remaining time is worked out from the predicted end: an end at 1000
        // with the clock at 940 leaves 60 s. When paused that date no longer holds, so the stored
        // remainder is used.
        if (widget->isPlaying == true && widget->predictedCompletionDate)
            remaining = *widget->predictedCompletionDate -
                        platform::secondsSinceReferenceDate(platform::services().clock->now());
        else
            remaining = widget->timeRemaining.value_or(0);
        // A predicted end that has already passed would give a negative remainder.
        remaining = std::max(remaining, 0.0);
        duration = widget->duration.value_or(0);
        episode = library_.episode(widget->currentEpisodeID);
    }

    std::string title;
    std::string subtitle;
    std::optional<std::string> artwork;
    std::optional<std::string> miniTitle;
    // The mini player is searched only when the library had no answer, and needs the element that
    // exists only with accessibility access.
    if (!episode && element)
        if (auto contentView = miniPlayer(element))
            miniTitle = miniPlayerTitle(contentView);
    if (episode) {
        title = episode->title;
        subtitle = episode->show;
        artwork = episode->artwork;
    } else if (miniTitle) {
        title = *miniTitle;
        subtitle = "Apple Podcasts";
    } else if (lastKnown_) {
        title = lastKnown_->title;
        subtitle = lastKnown_->subtitle;
        artwork = lastKnown_->artworkURL;
    } else if (widget || playing) {
        title = "Apple Podcasts";
        subtitle = playing ? "Podcast playing" : "Podcast paused";
    } else {
        return std::nullopt;
    }

    // Made before the item, because `title` is moved into it below. Without a widget record the
    // title has to serve as the identity.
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
    lastKnown_ = item;
    return item;
}

// Looks only in the first menu under the controls group. A disabled match is passed over and the
// search goes on, so null can mean that the command exists but cannot be used now.
platform::ElementRef PodcastReader::control(const platform::ElementRef& application,
                                            const std::set<std::string, std::less<>>& identifiers) {
    auto menuBar = Accessibility::element(application, "AXMenuBar");
    if (!menuBar)
        return nullptr;
    for (const auto& barItem : Accessibility::children(menuBar)) {
        if (Accessibility::string(barItem, "AXIdentifier") != "controls_command_group")
            continue;
        auto menus = Accessibility::children(barItem);
        if (menus.empty())
            return nullptr;
        for (const auto& item : Accessibility::children(menus.front())) {
            auto identifier = Accessibility::string(item, "AXIdentifier");
            if (!identifier || !identifiers.contains(*identifier))
                continue;
            if (!Accessibility::saysDisabled(item))
                return item;
        }
        return nullptr;
    }
    return nullptr;
}

bool PodcastReader::canToggle() {
    if (!Accessibility::trusted())
        return false;
    auto* workspace = platform::services().workspace;
    if (!workspace)
        return false;
    // The first running instance decides; the menus of others are not tried.
    for (const auto& application : workspace->runningApplications()) {
        if (application.terminated || application.bundleIdentifier != PlayerBundles::podcast)
            continue;
        return control(Accessibility::app(application.pid), {"play", "pause", "play_pause"}) !=
               nullptr;
    }
    return false;
}

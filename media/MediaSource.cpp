#include "media/MediaSource.h"

#include "bridge/ChromeMedia.h"
#include "media/Accessibility.h"
#include "media/AudioStatus.h"
#include "model/PlayerBundles.h"
#include "platform/Services.h"
#include "players/DesktopMedia.h"

namespace {

bool isPlaying(const std::optional<MediaItem>& item) {
    return item && item->playing;
}

std::optional<platform::RunningApplication>
firstRunning(const std::vector<platform::RunningApplication>& applications,
             std::string_view bundle) {
    for (const auto& application : applications)
        if (!application.terminated && application.bundleIdentifier == bundle)
            return application;
    return std::nullopt;
}

} // namespace

MediaSource::MediaSource()
    : chrome_(std::make_shared<ChromeMedia>()), podcasts_(PodcastReader::standardContainer()) {}

MediaSource::~MediaSource() = default;

bool MediaSource::trusted() {
    return Accessibility::trusted();
}

std::optional<MediaItem> MediaSource::read() {
    auto item = arbitrate();
    lastPlayer_ = item ? std::optional<std::string>(item->bundle) : std::nullopt;
    return item;
}

// The order of the steps decides which player wins when several could be shown; a paused
// player in front only shows when nothing else sounds and it was shown last.
std::optional<MediaItem> MediaSource::arbitrate() {
    auto* workspace = platform::services().workspace;
    const auto active = AudioStatus::activePlayer();
    const auto bridged = chrome_ ? chrome_->read() : std::nullopt;
    std::optional<std::string> front;
    std::vector<platform::RunningApplication> applications;
    if (workspace) {
        if (auto frontmost = workspace->frontmostApplication())
            front = frontmost->bundleIdentifier;
        applications = workspace->runningApplications();
    }
    const auto& desktopBundles = DesktopMedia::bundles();
    std::optional<std::string> candidate =
        front && desktopBundles.contains(*front) ? front : lastPlayer_;
    std::optional<MediaItem> candidateItem;

    // 1. The desktop player in front (or shown last).
    if (front == PlayerBundles::spotify || front == PlayerBundles::podcast) {
        candidate.reset();
    } else if (front == PlayerBundles::chrome && isPlaying(bridged)) {
        candidate.reset();
    } else if (candidate) {
        auto application = desktopBundles.contains(*candidate)
                               ? firstRunning(applications, *candidate)
                               : std::nullopt;
        if (application) {
            candidateItem = DesktopMedia::read(*application);
            if (isPlaying(candidateItem))
                return candidateItem;
        } else {
            candidate.reset();
        }
    }

    // 2. A bridged video the user is looking at.
    if (isPlaying(bridged)) {
        if (front == PlayerBundles::chrome)
            return bridged;
        if (lastPlayer_ == PlayerBundles::chrome &&
            (!front || (front != PlayerBundles::spotify && front != PlayerBundles::podcast)))
            return bridged;
    }

    // 3. Spotify sounding.
    if (active && active->bundleIdentifier == PlayerBundles::spotify)
        return readSpotify(*active, true);

    // 4. Podcasts.
    std::optional<MediaItem> podcastItem;
    if (auto podcasts = firstRunning(applications, PlayerBundles::podcast))
        podcastItem = podcasts_.read(*podcasts);
    else
        podcasts_.forgetLastKnown();
    if (isPlaying(podcastItem))
        return podcastItem;

    // 5. Any bridged video.
    if (isPlaying(bridged))
        return bridged;

    // 6. The sounding application read as a desktop player.
    std::optional<MediaItem> activeItem;
    if (active && active->bundleIdentifier == candidate) {
        activeItem = candidateItem;
    } else if (active) {
        activeItem = DesktopMedia::read(*active);
        if (isPlaying(activeItem))
            return activeItem;
    }

    // 7. The other desktop players, in a fixed order.
    for (const auto& bundle : desktopBundles) {
        if ((active && active->bundleIdentifier == bundle) || candidate == bundle)
            continue;
        auto application = firstRunning(applications, bundle);
        if (!application)
            continue;
        auto item = DesktopMedia::read(*application);
        if (isPlaying(item))
            return item;
    }

    // 8. Whatever makes sound. A player published on the desktop that says it is paused is
    // believed over its sound: a browser keeps its stream open for seconds after a video pauses,
    // and "Audio playing" with no play button would leave the user nothing to press.
    if (activeItem && DesktopMedia::isPublished(*activeItem))
        return activeItem;
    if (active)
        return genericPlayer(*active, true);

    // 9. Nothing sounds: keep the last player, paused.
    if (lastPlayer_ && desktopBundles.contains(*lastPlayer_)) {
        if (auto application = firstRunning(applications, *lastPlayer_))
            return candidate == lastPlayer_ ? candidateItem : DesktopMedia::read(*application);
    }
    if (lastPlayer_ == PlayerBundles::chrome && bridged)
        return bridged;
    if (lastPlayer_ == PlayerBundles::spotify) {
        if (auto spotify = firstRunning(applications, PlayerBundles::spotify))
            return readSpotify(*spotify, false);
    }
    return podcastItem;
}

std::optional<MediaItem> MediaSource::readSpotify(const platform::RunningApplication& application,
                                                  bool playing) {
    if (auto item = spotify_.read(application, playing))
        return item;
    return genericPlayer(application, playing);
}

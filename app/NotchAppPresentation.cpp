// What the notch shows from each media read: playing items at once, a paused player held for a
// few seconds, the last paused player remembered for a hover under the notch.
#include "app/NotchApp.h"
#include "app/TraceLine.h"
#include "platform/Services.h"

#include <algorithm>

namespace {

const platform::Services& os() {
    return platform::services();
}

} // namespace

std::string NotchApp::mediaKey(const MediaItem& item) {
    return item.bundle + ":" + item.identity;
}

std::string NotchApp::artworkKey(const MediaItem& item) {
    if (item.artworkURL)
        return *item.artworkURL;
    if (item.localArtworkURL)
        return *item.localArtworkURL;
    return item.bundle + ":" + item.artworkResource.value_or(item.identity);
}

void NotchApp::applyMedia(std::optional<MediaItem> read) {
    const double now = mediaTime();
    if (!read) {
        // The player that stopped reporting is shown paused for the hold.
        holdPausedMedia();
        return;
    }
    MediaItem item = std::move(*read);
    const std::string key = mediaKey(item);

    // A toggle is confirmed by a read showing its outcome once the command was delivered, and
    // forgotten when another player is read.
    if (playbackFeedback &&
        (playbackFeedback->bundle != item.bundle ||
         (playbackFeedback->expected == item.playing && playbackFeedback->confirmAfter &&
          now >= *playbackFeedback->confirmAfter))) {
        playbackFeedback.reset();
        notch.optimisticPlaying.reset();
        wakeFrameLoop();
    }

    if (item.playing) {
        lastMediaKey = key;
        pauseDeadline.reset();
        pausedMedia.reset();
        followPointerForPausedMedia();
        pauseRevealedByHover = false;
    } else {
        const auto& shown = notch.media();
        const bool shownPlayerPaused = shown && shown->playing && shown->bundle == item.bundle;
        if (!shownPlayerPaused && lastMediaKey != key) {
            // Another player's paused item does not replace what is on screen.
            holdPausedMedia();
            return;
        }
        lastMediaKey = key;
        if (!pauseDeadline)
            pauseDeadline = now + pausedMediaHold;
    }

    const std::string artwork = artworkKey(item);
    if (!item.artwork)
        item.artwork = artworkMemory.find(artwork);

    if (!item.playing) {
        rememberPausedMedia(item);
        if (!pauseDeadline || *pauseDeadline <= now)
            return; // the hold ran out: remembered, not shown
    }

    const auto& shown = notch.media();
    if (!shown || shown->identity != item.identity || shown->bundle != item.bundle)
        seekRequest.reset(); // a seek for another item is abandoned
    requestPlayerIcon(item.bundle);
    // A report that changes nothing on screen leaves a resting panel at rest.
    const auto redrawsBefore = notch.redrawRequests();
    notch.setMedia(item);
    artworkMemory.show(artwork);
    if (!hidden && notch.redrawRequests() != redrawsBefore)
        wakeFrameLoop();
    logMedia(item);

    if (artKey == artwork)
        return;
    if (artTask)
        artTask->cancel();
    artTask.reset();
    artKey = artwork;
    if (item.artwork)
        return;
    artTask = startArtworkLoad(item, artwork);
}

void NotchApp::holdPausedMedia() {
    const auto& shown = notch.media();
    if (!shown || !shown->playing)
        return;
    MediaItem item = *shown;
    item.playing = false;
    pauseDeadline = mediaTime() + pausedMediaHold;
    rememberPausedMedia(item);
    notch.setMedia(item);
    if (!hidden)
        wakeFrameLoop();
    logMedia(item);
}

// The process is still among the running applications: the same pid from the same start, so a
// later process that was given the id does not count.
bool NotchApp::stillRunning(const platform::RunningApplication& application,
                            const std::vector<platform::RunningApplication>& running) {
    return !application.terminated &&
           std::ranges::any_of(running, [&](const platform::RunningApplication& candidate) {
               return !candidate.terminated && candidate.pid == application.pid &&
                      candidate.startTime == application.startTime;
           });
}

void NotchApp::rememberPausedMedia(const MediaItem& item) {
    if (!item.canControl)
        return;
    const auto running = os().workspace->runningApplications();
    if (pausedMedia && pausedMedia->second.bundle == item.bundle &&
        stillRunning(pausedMedia->first, running)) {
        pausedMedia->second = item;
        return;
    }
    for (const auto& application : running) {
        if (application.bundleIdentifier == item.bundle) {
            pausedMedia.emplace(application, item);
            followPointerForPausedMedia();
            return;
        }
    }
}

// Pointer moves matter only while a paused player can be brought back; otherwise a moving
// pointer would wake the program on every frame for nothing.
void NotchApp::followPointerForPausedMedia() {
    const bool wanted = pausedMedia.has_value();
    if (wanted == static_cast<bool>(notchHoverMonitor_))
        return;
    if (!wanted) {
        notchHoverMonitor_.reset();
        return;
    }
    notchHoverMonitor_ = os().pointer->observeMoves([weak = weak()] {
        if (auto self = weak.lock())
            self->revealPausedMediaUnderPointer();
    });
}

void NotchApp::revealPausedMediaUnderPointer() {
    if (hidden || fullScreen || awaitingUnlock || showingAppDialog ||
        menuBarFit == MenuBarFit::hidden)
        return;
    if (!pausedMedia || !pauseDeadline)
        return;
    const double now = mediaTime();
    const auto pointer = os().pointer->location();
    if (now < *pauseDeadline || !pointer || !pausedHoverRegion.contains(*pointer))
        return;
    // Asked only now, as the pointer reaches the strip: a player that quit since it paused has
    // nothing left to bring back.
    if (!stillRunning(pausedMedia->first, os().workspace->runningApplications()))
        return;
    revealPausedMedia();
    if (trace)
        report("paused media revealed by notch hover");
}

void NotchApp::revealPausedMedia() {
    pauseRevealedByHover = true;
    pauseDeadline = mediaTime() + pausedMediaHold;
    notch.setMedia(pausedMedia->second);
    artworkMemory.show(artworkKey(pausedMedia->second));
    wakeFrameLoop();
}

void NotchApp::logMedia(const MediaItem& item) {
    if (!trace)
        return;
    const bool hasArtwork = item.artwork != nullptr;
    if (lastLoggedIdentity == item.identity && lastLoggedPlaying == item.playing &&
        lastLoggedArtwork == hasArtwork)
        return;
    std::string line = "media: " + item.bundle;
    line += ", episode metadata: ";
    line += traceBool(item.title != "Apple Podcasts");
    line += ", playing: ";
    line += traceBool(item.playing);
    line += ", artwork: ";
    line += traceBool(hasArtwork);
    line += ", control: ";
    line += traceBool(item.canControl);
    line += ", YouTube: ";
    line += traceBool(item.youtube.has_value());
    line += ", scrubbing: ";
    line += traceBool(item.supportsSeeking());
    report(line);
    lastLoggedIdentity = item.identity;
    lastLoggedPlaying = item.playing;
    lastLoggedArtwork = hasArtwork;
}

// The icon shown beside a generic player. Listing applications reads /proc, so it happens on
// the media queue, once per player (again after a pause when the player had no icon yet).
void NotchApp::requestPlayerIcon(const std::string& bundle) {
    constexpr double retryAfter = 5;
    if (playerIcons_.contains(bundle))
        return;
    const double now = mediaTime();
    if (const auto asked = iconRequestedAt_.find(bundle);
        asked != iconRequestedAt_.end() && now - asked->second < retryAfter)
        return;
    iconRequestedAt_.insert_or_assign(bundle, now);
    mediaQueue->async([weak = weak(), bundle] {
        platform::ImageRef icon;
        auto& workspace = *platform::services().workspace;
        for (const auto& application : workspace.runningApplications())
            if (application.bundleIdentifier == bundle && (icon = workspace.icon(application)))
                break;
        if (!icon)
            return;
        platform::services().dispatch->async([weak, bundle, icon] {
            if (auto self = weak.lock()) {
                self->playerIcons_.insert_or_assign(bundle, icon);
                self->panel->setNeedsDisplay();
            }
        });
    });
}

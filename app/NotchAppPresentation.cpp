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

void NotchApp::applyMedia(std::optional<MediaItem> read) {
    const double now = mediaTime();
    if (!read) {
        // The player that stopped reporting is shown paused for the hold.
        holdPausedMedia();
        return;
    }
    MediaItem item = std::move(*read);
    const std::string key = item.key();

    // A toggle is confirmed by a read showing its outcome once the command was delivered, and
    // forgotten when another player is read.
    commands_->mediaRead(item, now);

    if (item.playing) {
        lastMediaKey_ = key;
        pauseDeadline_.reset();
        pausedMedia_.reset();
        followPointerForPausedMedia();
        pauseRevealedByHover_ = false;
    } else {
        const auto& shown = notch_.media();
        const bool shownPlayerPaused = shown && shown->playing && shown->bundle == item.bundle;
        if (!shownPlayerPaused && lastMediaKey_ != key) {
            // Another player's paused item does not replace what is on screen.
            holdPausedMedia();
            return;
        }
        lastMediaKey_ = key;
        if (!pauseDeadline_)
            pauseDeadline_ = now + pausedMediaHold;
    }

    const std::string artwork = ArtworkLoader::key(item);
    if (!item.artwork)
        item.artwork = artwork_->kept(artwork);

    if (!item.playing) {
        rememberPausedMedia(item);
        if (!pauseDeadline_ || *pauseDeadline_ <= now)
            return; // the hold ran out: remembered, not shown
    }

    const auto& shown = notch_.media();
    if (!shown || shown->identity != item.identity || shown->bundle != item.bundle)
        commands_->abandonSeek(); // a seek for another item is abandoned
    artwork_->requestPlayerIcon(item.bundle);
    // A report that changes nothing on screen leaves a resting panel at rest.
    const auto redrawsBefore = notch_.redrawRequests();
    notch_.setMedia(item);
    artwork_->showing(artwork);
    if (!hidden_ && notch_.redrawRequests() != redrawsBefore)
        wakeFrameLoop();
    logMedia(item);

    artwork_->follow(item, artwork);
}

void NotchApp::holdPausedMedia() {
    const auto& shown = notch_.media();
    if (!shown || !shown->playing)
        return;
    MediaItem item = *shown;
    item.playing = false;
    pauseDeadline_ = mediaTime() + pausedMediaHold;
    rememberPausedMedia(item);
    notch_.setMedia(item);
    if (!hidden_)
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
    if (pausedMedia_ && pausedMedia_->second.bundle == item.bundle &&
        stillRunning(pausedMedia_->first, running)) {
        pausedMedia_->second = item;
        return;
    }
    for (const auto& application : running) {
        if (application.bundleIdentifier == item.bundle) {
            pausedMedia_.emplace(application, item);
            followPointerForPausedMedia();
            return;
        }
    }
}

// Pointer moves matter only while a paused player can be brought back; otherwise a moving
// pointer would wake the program on every frame for nothing.
void NotchApp::followPointerForPausedMedia() {
    const bool wanted = pausedMedia_.has_value();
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
    if (hidden_ || fullScreen_ || awaitingUnlock_ || showingAppDialog_ ||
        menuBarFit_ == MenuBarFit::hidden)
        return;
    if (!pausedMedia_ || !pauseDeadline_)
        return;
    const double now = mediaTime();
    const auto pointer = os().pointer->location();
    if (now < *pauseDeadline_ || !pointer || !pausedHoverRegion_.contains(*pointer))
        return;
    // Asked only now, as the pointer reaches the strip: a player that quit since it paused has
    // nothing left to bring back.
    if (!stillRunning(pausedMedia_->first, os().workspace->runningApplications()))
        return;
    revealPausedMedia();
    if (trace_)
        report("paused media revealed by notch hover");
}

void NotchApp::revealPausedMedia() {
    pauseRevealedByHover_ = true;
    pauseDeadline_ = mediaTime() + pausedMediaHold;
    notch_.setMedia(pausedMedia_->second);
    artwork_->showing(ArtworkLoader::key(pausedMedia_->second));
    wakeFrameLoop();
}

void NotchApp::logMedia(const MediaItem& item) {
    if (!trace_)
        return;
    const bool hasArtwork = item.artwork != nullptr;
    if (lastLoggedIdentity_ == item.identity && lastLoggedPlaying_ == item.playing &&
        lastLoggedArtwork_ == hasArtwork)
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
    lastLoggedIdentity_ = item.identity;
    lastLoggedPlaying_ = item.playing;
    lastLoggedArtwork_ = hasArtwork;
}

bool NotchApp::showArtwork(platform::ImageRef image) {
    const auto& shown = notch_.media();
    if (!shown)
        return false;
    MediaItem item = *shown;
    item.artwork = std::move(image);
    if (!item.playing)
        rememberPausedMedia(item);
    notch_.setMedia(item);
    if (!hidden_)
        wakeFrameLoop();
    logMedia(item);
    return true;
}

void NotchApp::openPlayer() {
    const auto& shown = notch_.media();
    if (!shown)
        return;
    commands_->openPlayer(*shown);
    manuallyExpanded_ = false;
    wakeFrameLoop();
}

// ---- What the playback commands ask for ----

void NotchApp::playbackShownChanged() {
    panel_->setNeedsDisplay();
    wakeFrameLoop();
}

void NotchApp::alert(std::string title, std::string detail, std::string symbol) {
    postAlert(std::move(title), std::move(detail), std::move(symbol));
}

void NotchApp::holdPausedItem() {
    pauseDeadline_ = mediaTime() + pausedMediaHold;
}

// What the panel's transport buttons, scrubber and player button do: commands and seeks go to
// the player on the media queue; the panel shows the expected outcome at once and the reads
// that follow confirm or correct it.
#include "activities/ClockString.h"
#include "app/NotchApp.h"
#include "bridge/ChromeMedia.h"
#include "media/Accessibility.h"
#include "platform/Services.h"

#include <uuid/uuid.h>

namespace {

platform::Services& os() {
    return platform::services();
}

// Gives each press or seek its own id, so a late callback can tell whether the request it belongs
// to is still the latest. The buffer holds the 36 characters of a printed UUID plus the
// terminating null.
std::string newIdentifier() {
    uuid_t uuid;
    uuid_generate_random(uuid);
    char text[37];
    uuid_unparse_upper(uuid, text);
    return text;
}

// Only a missing player window is something the user can put right, so every other kind of failure
// shares the first, general text.
std::string seekFailureDetail(const MediaItem& item, const MediaSource::SeekResult& result) {
    if (result.kind != MediaSource::SeekResult::Kind::needsPlayerWindow)
        return "The player hasn’t confirmed the new position";
    if (item.bundle == PlayerBundles::spotify)
        return "Spotify’s window needs to be open to scrub";
    return "Open the player window and try again";
}

} // namespace

void NotchApp::handlePlayback(PlaybackCommand command) {
    const auto& shown = notch.media();
    if (!shown)
        return;
    // A copy, because the work queued below outlives this call and the shown item can be replaced
    // meanwhile.
    const MediaItem item = *shown;
    if (!item.canControl) {
        Accessibility::request();
        postAlert("Enable playback controls", "Choose Allow Playback Controls… in Noctavel’s menu",
                  "lock");
        return;
    }

    std::optional<std::string> toggle;
    std::optional<bool> play;
    if (command == PlaybackCommand::toggle) {
        // Presses before a confirmation alternate from what the panel shows.
        const bool expected = !notch.optimisticPlaying.value_or(item.playing);
        toggle = newIdentifier();
        // The player is sent the wanted state, not a bare toggle. With a playing item, a first
        // press asks for false and a second, made before any confirmation, asks for true. Other
        // commands leave this empty.
        play = expected;
        // Replaces the feedback of an earlier press. That press's own callbacks then find a
        // different id and leave this one's expected state alone.
        playbackFeedback = PlaybackFeedback{*toggle, item.bundle, expected, std::nullopt};
        notch.optimisticPlaying = expected;
        toggleCheck_ = os().dispatch->after(platform::Seconds(toggleConfirmationWindow),
                                            [weak = weak(), id = *toggle] {
                                                if (auto self = weak.lock())
                                                    self->toggleUnconfirmed(id);
                                            });
        panel->setNeedsDisplay();
        wakeFrameLoop();
    } else if (item.bundle == PlayerBundles::spotify && seekRequest) {
        // A skip makes the sought position meaningless.
        seekRequest.reset();
        notch.setPendingSeekSeconds(std::nullopt);
    }

    // The reader is held weakly; if it is gone by the time this runs, the command counts as not
    // delivered.
    mediaQueue->async([source = std::weak_ptr<MediaSource>(mediaSource), weak = weak(), item,
                       command, play, toggle] {
        bool delivered = false;
        if (auto reader = source.lock())
            delivered = reader->control(item, command, play);
        platform::services().dispatch->async([weak, toggle, delivered] {
            if (auto self = weak.lock())
                self->commandFinished(toggle, delivered);
        });
    });
}

// Runs on the main thread once the player was tried. `toggle` is empty for commands other than
// play/pause, which have no expected state to settle. A failed older press does not undo the state
// a newer press put on the panel, but it can still raise the warning.
void NotchApp::commandFinished(const std::optional<std::string>& toggle, bool delivered) {
    if (toggle && playbackFeedback && playbackFeedback->id == *toggle) {
        if (delivered) {
            // Counted from delivery, not from the press, so time spent waiting in the media queue
            // does not use up the delay.
            playbackFeedback->confirmAfter = mediaTime() + confirmationDelay;
        } else {
            playbackFeedback.reset();
            notch.optimisticPlaying.reset();
            panel->setNeedsDisplay();
            wakeFrameLoop();
        }
    }
    if (!delivered) {
        const auto now = os().clock->now();
        if (!operationWarningAt ||
            now - *operationWarningAt > platform::Seconds(operationWarningSpacing)) {
            // Set only when a warning is posted. Failures kept silent in between do not lengthen
            // the pause, so steady failures still warn again after each spacing.
            operationWarningAt = now;
            postAlert("Playback control unavailable", "Open the player to control playback",
                      "speaker.slash");
        }
    }
    // Scheduled after failures too, so the panel returns to what the player really reports.
    commandRefresh_ = os().dispatch->after(platform::Seconds(refreshAfterCommand), [weak = weak()] {
        if (auto self = weak.lock())
            self->refreshMedia();
    });
}

// Does nothing when the feedback was already cleared or a later press replaced it. Otherwise the
// panel falls back to the item's own playing state and a fresh read is asked for.
void NotchApp::toggleUnconfirmed(const std::string& toggle) {
    if (!playbackFeedback || playbackFeedback->id != toggle)
        return;
    playbackFeedback.reset();
    notch.optimisticPlaying.reset();
    panel->setNeedsDisplay();
    wakeFrameLoop();
    refreshMedia();
}

void NotchApp::handleSeek(double seconds) {
    const auto& shown = notch.media();
    if (!shown || !shown->supportsSeeking())
        return;
    if (!shown->canControl) {
        Accessibility::request();
        return;
    }
    const std::string request = newIdentifier();
    // Overwriting the id is what cancels an earlier seek: its next check through stillCurrent
    // fails and its result is ignored.
    seekRequest = request;
    notch.setPendingSeekSeconds(seconds);
    if (!shown->playing)
        pauseDeadline = mediaTime() + pausedMediaHold; // stays on screen while it is sought
    sendSeek(*shown, seconds, request, true);
}

// Main thread only. Once a seek has ended or a skip has cleared it, `seekRequest` is empty and
// equals no id, so the answer is false.
bool NotchApp::stillCurrent(const std::string& request, const std::string& identity) const {
    const auto& shown = notch.media();
    return seekRequest == request && shown && shown->identity == identity;
}

// `canOpenWindow` is true for the user's own seek and false for the retry after opening the
// player, which limits a seek to one retry. Since the queued work waits for the main thread, the
// main thread must never wait for the media queue, or both would stop.
void NotchApp::sendSeek(const MediaItem& item, double seconds, const std::string& request,
                        bool canOpenWindow) {
    mediaQueue->async([source = std::weak_ptr<MediaSource>(mediaSource), weak = weak(), item,
                       seconds, request, canOpenWindow] {
        // The one place the media queue waits for the main thread: the seek asks between its
        // steps whether the user has moved on.
        const auto current = [weak, request, identity = item.identity] {
            // Stays false when the controller is gone, which ends the seek.
            bool wanted = false;
            platform::services().dispatch->syncMain([&] {
                if (auto self = weak.lock())
                    wanted = self->stillCurrent(request, identity);
            });
            return wanted;
        };
        // The seek may have waited behind other work; one that was replaced meanwhile is dropped
        // before it reaches the player.
        if (!current())
            return;
        auto reader = source.lock();
        if (!reader)
            return;
        const auto result = reader->seek(item, seconds, current);
        platform::services().dispatch->async([weak, item, seconds, request, canOpenWindow, result] {
            if (auto self = weak.lock())
                self->seekFinished(item, seconds, request, canOpenWindow, result);
        });
    });
}

void NotchApp::seekFinished(const MediaItem& item, double seconds, const std::string& request,
                            bool canOpenWindow, MediaSource::SeekResult result) {
    if (!stillCurrent(request, item.identity))
        return; // the user sought again or the item changed

    using Kind = MediaSource::SeekResult::Kind;
    if (result.kind == Kind::applied) {
        if (trace)
            report("seek applied: " + item.bundle + " at " + clockString(result.seconds));
        // Shows the position the player reports as reached, which can differ from the one asked
        // for.
        notch.setPendingSeekSeconds(result.seconds);
        refreshMedia();
        // The request stays set during the hold, so the sought position remains on show while
        // reads catch up. A newer seek changes the id, and this step then leaves the newer one's
        // position in place.
        seekHold_ = os().dispatch->after(platform::Seconds(seekHold), [weak = weak(), request] {
            auto self = weak.lock();
            if (!self || self->seekRequest != request)
                return;
            self->seekRequest.reset();
            self->notch.setPendingSeekSeconds(std::nullopt);
            self->wakeFrameLoop();
            self->refreshMedia();
        });
        return;
    }

    // Podcasts can only be sought through its window: open it in the background, once.
    if (result.kind == Kind::needsPlayerWindow && canOpenWindow &&
        item.bundle == PlayerBundles::podcast) {
        // While the player opens, the request and its pending position stay in place. If opening
        // cannot start, control falls through to the failure below.
        const bool opening = os().workspace->openApplication(
            item.bundle, false, [weak = weak(), item, seconds, request] {
                auto self = weak.lock();
                if (!self)
                    return;
                self->seekRetry_ =
                    os().dispatch->after(platform::Seconds(retryAfterOpeningPlayer),
                                         [weak = self->weak(), item, seconds, request] {
                                             auto again = weak.lock();
                                             if (again && again->seekRequest == request)
                                                 again->sendSeek(item, seconds, request, false);
                                         });
            });
        if (opening)
            return;
    }

    // Reached by every failure not being retried, including a retry that still finds no window.
    // Clearing both lets the scrubber follow the item's own position again.
    seekRequest.reset();
    notch.setPendingSeekSeconds(std::nullopt);
    if (trace)
        report("seek failed: " + item.bundle + ", " + std::string(result.name()));
    postAlert("Couldn’t seek", seekFailureDetail(item, result), "exclamationmark.circle");
}

void NotchApp::openPlayer() {
    const auto& shown = notch.media();
    if (!shown)
        return;
    const MediaItem item = *shown;
    if (!item.youtube) {
        MediaSource::openPlayer(item);
    } else {
        // The tab shows itself; only when it cannot is the browser brought forward.
        mediaQueue->async([chrome = mediaSource->chrome(), item] {
            // No Chrome reader, no answer and a refusal are treated alike: each falls back to
            // opening the player from the main thread.
            const auto result = chrome ? chrome->perform("open", item, std::nullopt) : std::nullopt;
            if (result && result->ok)
                return;
            platform::services().dispatch->async([item] { MediaSource::openPlayer(item); });
        });
    }
    // The panel gives up its manual expansion at once, without waiting for the browser's answer.
    manuallyExpanded = false;
    wakeFrameLoop();
}

// What the panel's transport buttons, scrubber and player button do: commands and seeks go to
// the player on the media queue; the panel shows the expected outcome at once and the reads
// that follow confirm or correct it.
#include "app/PlaybackCommands.h"

#include "activities/ClockString.h"
#include "app/MainThread.h"
#include "app/TraceLine.h"
#include "bridge/ChromeMedia.h"
#include "media/Accessibility.h"
#include "model/PlayerBundles.h"
#include "platform/Services.h"
#include "platform/posix/Uuid.h"

namespace {

const platform::Services& os() {
    return platform::services();
}

// The scale for confirmAfter and for the `now` given to mediaRead(); the spacing of warnings uses
// the wall clock instead.
double mediaTime() {
    return os().clock->mediaTime();
}

std::string newIdentifier() {
    return platform::posix::Uuid::random().string();
}

// Only a missing player window gives the user something to do. A podcast gets the last text when
// its player could not be opened or the second attempt still found no window.
std::string seekFailureDetail(const MediaItem& item, const MediaSource::SeekResult& result) {
    if (result.kind != MediaSource::SeekResult::Kind::needsPlayerWindow)
        return "The player hasn’t confirmed the new position";
    if (item.bundle == PlayerBundles::spotify)
        return "Spotify’s window needs to be open to scrub";
    return "Open the player window and try again";
}

} // namespace

std::shared_ptr<PlaybackCommands>
PlaybackCommands::make(Host& host, NotchView& notch, std::shared_ptr<MediaSource> source,
                       std::shared_ptr<platform::SerialQueue> mediaQueue, bool trace) {
    // The constructor is private, which std::make_shared cannot reach, so the object is created
    // with new.
    return std::shared_ptr<PlaybackCommands>(
        new PlaybackCommands(host, notch, std::move(source), std::move(mediaQueue), trace));
}

PlaybackCommands::PlaybackCommands(Host& host, NotchView& notch,
                                   std::shared_ptr<MediaSource> source,
                                   std::shared_ptr<platform::SerialQueue> mediaQueue, bool trace)
    : host_(host), notch_(notch), source_(std::move(source)), mediaQueue_(std::move(mediaQueue)),
      trace_(trace) {}

// A toggle is recorded and shown before its command is even queued. Delivery comes back through
// commandFinished(); after that mediaRead() ends the optimistic state when a read agrees, or
// toggleUnconfirmed() when none does in time.
void PlaybackCommands::handlePlayback(PlaybackCommand command) {
    const auto& shown = notch_.media();
    if (!shown)
        return;
    // A copy, since the command runs later on another queue and the view may show a different item
    // by then.
    const MediaItem item = *shown;
    if (!item.canControl) {
        Accessibility::request();
        host_.alert("Enable playback controls",
                    "Choose Allow Playback Controls… in Noctavel’s menu", "lock");
        return;
    }

    std::optional<std::string> toggle;
    std::optional<bool> play;
    if (command == PlaybackCommand::toggle) {
        // Presses before a confirmation alternate from what the panel shows.
        const bool expected = !notch_.optimisticPlaying.value_or(item.playing);
        // If the item is playing, a first press expects paused; a second one before any
        // confirmation starts from that and expects playing. The new identifier keeps the first
        // press's late answer from touching the second's record.
        toggle = newIdentifier();
        play = expected;
        feedback_ = Feedback{*toggle, item.bundle, expected, std::nullopt};
        notch_.optimisticPlaying = expected;
        // Counted from the press, not from delivery, so the expected state is dropped in time even
        // when the command is still waiting in the queue.
        toggleCheck_ = os().dispatch->after(platform::Seconds(toggleConfirmationWindow),
                                            [weak = weak(), id = *toggle] {
                                                if (auto self = weak.lock())
                                                    self->toggleUnconfirmed(id);
                                            });
        host_.playbackShownChanged();
    } else if (item.bundle == PlayerBundles::spotify && seekRequest_) {
        // A skip makes the sought position meaningless.
        endSeek();
    }

    // Both references are weak, so a waiting command keeps neither object alive. If the source is
    // gone by the time it runs, `delivered` stays false and the command counts as failed.
    mediaQueue_->async(
        [source = std::weak_ptr<MediaSource>(source_), weak = weak(), item, command, play, toggle] {
            bool delivered = false;
            if (auto reader = source.lock())
                delivered = reader->control(item, command, play);
            onMainThread(weak, [toggle, delivered](PlaybackCommands& self) {
                self.commandFinished(toggle, delivered);
            });
        });
}

void PlaybackCommands::commandFinished(const std::optional<std::string>& toggle, bool delivered) {
    // `toggle` is empty for the other commands, which leave the record alone, and the answer to an
    // older toggle no longer matches its identifier.
    if (toggle && feedback_ && feedback_->id == *toggle) {
        // Delivered at 100.0 on the media clock, the toggle can be confirmed by reads from 100.1
        // on. When it was not delivered there is nothing to wait for, and the panel returns to the
        // item's own state at once.
        if (delivered)
            feedback_->confirmAfter = mediaTime() + confirmationDelay;
        else
            forgetToggle();
    }
    if (!delivered) {
        const auto now = os().clock->now();
        // Failures at 0, 3 and 5 seconds warn at 0 and 5: the one at 3 is too close, and as it
        // shows nothing it does not move the time either.
        if (!operationWarningAt_ ||
            now - *operationWarningAt_ > platform::Seconds(operationWarningSpacing)) {
            operationWarningAt_ = now;
            host_.alert("Playback control unavailable", "Open the player to control playback",
                        "speaker.slash");
        }
    }
    // Failed commands are followed by a read too. Each further command replaces the handle, so a
    // quick burst ends in a single refresh after the last one.
    commandRefresh_ = os().dispatch->after(platform::Seconds(refreshAfterCommand), [weak = weak()] {
        if (auto self = weak.lock())
            self->host_.refreshMedia();
    });
}

void PlaybackCommands::toggleUnconfirmed(const std::string& toggle) {
    // A confirming read does not cancel the timer, so finding no record here is the usual case.
    if (!feedback_ || feedback_->id != toggle)
        return;
    forgetToggle();
    host_.refreshMedia();
}

// The record and the view's optimistic state are set and cleared as a pair; the second left alone
// would show an outcome that nothing checks any more.
void PlaybackCommands::forgetToggle() {
    feedback_.reset();
    notch_.optimisticPlaying.reset();
    host_.playbackShownChanged();
}

// A read that contradicts the toggle does not undo it, as the player may not have reacted yet. For
// a pause delivered at 50.0, a paused read at 50.05 is too early, a playing one at 50.2 is
// ignored, and a paused one at 50.3 ends the optimistic state.
void PlaybackCommands::mediaRead(const MediaItem& item, double now) {
    if (feedback_ && (feedback_->bundle != item.bundle ||
                      (feedback_->expected == item.playing && feedback_->confirmAfter &&
                       now >= *feedback_->confirmAfter))) {
        feedback_.reset();
        notch_.optimisticPlaying.reset();
        host_.wakeFrameLoop();
    }
}

void PlaybackCommands::stop() {
    toggleCheck_.reset();
    commandRefresh_.reset();
    seekHold_.reset();
    seekRetry_.reset();
}

// Each seek gets its own identifier in seekRequest_. Later steps compare theirs with it and give
// up when they differ, so a new seek overrides an earlier one without having to cancel it.
void PlaybackCommands::handleSeek(double seconds) {
    const auto& shown = notch_.media();
    if (!shown || !shown->supportsSeeking())
        return;
    if (!shown->canControl) {
        Accessibility::request();
        return;
    }
    const std::string request = newIdentifier();
    seekRequest_ = request;
    notch_.setPendingSeekSeconds(seconds);
    if (!shown->playing)
        host_.holdPausedItem(); // stays on screen while it is sought
    sendSeek(*shown, seconds, request, true);
}

// Both tests are needed: the request tells one seek from the next, and the identity catches a
// change of the shown item while the request still stands.
bool PlaybackCommands::stillCurrent(const std::string& request, const std::string& identity) const {
    const auto& shown = notch_.media();
    return seekRequest_ == request && shown && shown->identity == identity;
}

void PlaybackCommands::sendSeek(const MediaItem& item, double seconds, const std::string& request,
                                bool canOpenWindow) {
    mediaQueue_->async([source = std::weak_ptr<MediaSource>(source_), weak = weak(), item, seconds,
                        request, canOpenWindow] {
        // The one place the media queue waits for the main thread: the seek asks between its
        // steps whether the user has moved on.
        const auto current = [weak, request, identity = item.identity] {
            // Stays false when the commands no longer exist, so a seek that has lost its owner
            // stops at the next check.
            bool wanted = false;
            // syncMain returns only after the block has run, which is why it can write to `wanted`
            // by reference. The main thread must never wait for the media queue in turn, or each
            // would block the other.
            platform::services().dispatch->syncMain([&] {
                if (auto self = weak.lock())
                    wanted = self->stillCurrent(request, identity);
            });
            return wanted;
        };
        // Asked before the player is touched: of several seeks queued during a drag, those already
        // overtaken end here.
        if (!current())
            return;
        auto reader = source.lock();
        if (!reader)
            return;
        const auto result = reader->seek(item, seconds, current);
        onMainThread(weak, [item, seconds, request, canOpenWindow, result](PlaybackCommands& self) {
            self.seekFinished(item, seconds, request, canOpenWindow, result);
        });
    });
}

// There are three ways on: an applied seek is shown a little longer and then ended, a podcast
// without its window gets the player opened and one more try, and the rest end with an alert. In
// the first two seekRequest_ stays set, so a newer seek can still take over.
void PlaybackCommands::seekFinished(const MediaItem& item, double seconds,
                                    const std::string& request, bool canOpenWindow,
                                    MediaSource::SeekResult result) {
    if (!stillCurrent(request, item.identity))
        return; // the user sought again or the item changed

    using Kind = MediaSource::SeekResult::Kind;
    if (result.kind == Kind::applied) {
        if (trace_)
            writeTraceLine("seek applied: " + item.bundle + " at " + clockString(result.seconds));
        notch_.setPendingSeekSeconds(result.seconds);
        host_.refreshMedia();
        // A newer seek replaces this handle only once it has been applied itself, so the timer can
        // fire while that one is under way. Comparing the request keeps it from ending the wrong
        // seek.
        seekHold_ = os().dispatch->after(platform::Seconds(seekHold), [weak = weak(), request] {
            auto self = weak.lock();
            if (!self || self->seekRequest_ != request)
                return;
            self->endSeek();
            self->host_.wakeFrameLoop();
            self->host_.refreshMedia();
        });
        return;
    }

    // Podcasts can only be sought through its window: open it in the background, once.
    if (result.kind == Kind::needsPlayerWindow && canOpenWindow &&
        item.bundle == PlayerBundles::podcast) {
        // While the player opens, seeking() remains true and the view keeps the position asked
        // for.
        const bool opening = os().workspace->openApplication(
            item.bundle, false, [weak = weak(), item, seconds, request] {
                auto self = weak.lock();
                if (!self)
                    return;
                // The retry passes false for canOpenWindow, so a window still missing leads to the
                // alert and not to another round of opening and waiting.
                self->seekRetry_ =
                    os().dispatch->after(platform::Seconds(retryAfterOpeningPlayer),
                                         [weak = self->weak(), item, seconds, request] {
                                             auto again = weak.lock();
                                             if (again && again->seekRequest_ == request)
                                                 again->sendSeek(item, seconds, request, false);
                                         });
            });
        // If opening could not even be started, no callback is counted on and the seek fails
        // below.
        if (opening)
            return;
    }

    endSeek();
    if (trace_)
        writeTraceLine("seek failed: " + item.bundle + ", " + std::string(result.name()));
    host_.alert("Couldn’t seek", seekFailureDetail(item, result), "exclamationmark.circle");
}

// Steps of the seek still under way find no matching request afterwards and stop by themselves.
void PlaybackCommands::endSeek() {
    seekRequest_.reset();
    notch_.setPendingSeekSeconds(std::nullopt);
}

void PlaybackCommands::openPlayer(const MediaItem& item) {
    if (!item.youtube) {
        MediaSource::openPlayer(item);
        return;
    }
    // The tab shows itself; only when it cannot is the browser brought forward.
    mediaQueue_->async([chrome = source_->chrome(), item] {
        // No bridge, no reply and a reply that is not ok all lead to the same fallback.
        const auto result = chrome ? chrome->perform("open", item, std::nullopt) : std::nullopt;
        if (result && result->ok)
            return;
        // Needs only the item, so unlike the other returns to the main thread it does not depend
        // on the commands still being there.
        onMainThread([item] { MediaSource::openPlayer(item); });
    });
}

// Launch, the one-second refresh, lock and unlock, URLs from other programs, termination.
#include "app/CommandLine.h"
#include "app/Installation.h"
#include "app/MainThread.h"
#include "app/NotchApp.h"
#include "app/TraceLine.h"
#include "bridge/ChromeMedia.h"
#include "media/AudioStatus.h"
#include "media/MediaSource.h"
#include "platform/Services.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

// Builds and starts the controller, then keeps it current from a repeating timer. refresh samples
// power, audio output, timers and media, posts alerts for changes and passes the activities to the
// view; media is read on mediaQueue_ and applied on the main thread. When nothing is shown,
// restIfNothingShown replaces the timer with quietWatch_, which compares readings on that queue
// and calls back only on a difference. wakeFromRest reverses this, and wakeFrameLoop goes through
// it first. didFinishLaunching and willTerminate each act once, and after termination neither the
// timer nor the watch is exchanged again.
const platform::Services& os() {
    return platform::services();
}

// "Player State" of a playback notification, when it says the player stopped or paused.
bool reportsStopped(const platform::UserInfo& userInfo) {
    const auto state = userInfo.find("Player State");
    if (state == userInfo.end())
        return false;
    // A value that is not text counts as no report of a stop.
    const auto* text = std::get_if<std::string>(&state->second);
    if (!text)
        return false;
    std::string lower = *text;
    // The character is taken as unsigned because std::tolower is undefined for negative values
    // other than EOF, which bytes of non-ASCII text can be.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower == "stopped" || lower == "paused";
}

} // namespace

// The artwork loader is made after the constructor because its callbacks need weak(), which works
// only once a shared_ptr owns the controller.
std::shared_ptr<NotchApp> NotchApp::make(const std::vector<std::string>& arguments) {
    auto app = std::shared_ptr<NotchApp>(new NotchApp(arguments));
    // The loader's pictures go on the shown item; it holds the controller weakly.
    app->artwork_ = ArtworkLoader::make(
        app->mediaQueue_,
        [weak = app->weak()](platform::ImageRef image) {
            auto self = weak.lock();
            return self && self->showArtwork(std::move(image));
        },
        [weak = app->weak()] {
            if (auto self = weak.lock())
                self->panel_->setNeedsDisplay();
        });
    return app;
}

// Members are initialised in the order the class declares them, not in the order of this list.
// commands_ is given notch_, mediaSource_, mediaQueue_ and trace_, so these must be declared
// before it. Observers and timers wait for didFinishLaunching.
NotchApp::NotchApp(const std::vector<std::string>& arguments)
    : trace_(hasSwitch(arguments, "--diagnostics")),
      startAtLogin_(hasSwitch(arguments, "--start-at-login")),
      mediaSource_(std::make_shared<MediaSource>()),
      mediaQueue_(os().dispatch->serialQueue("local.mirelight.media")),
      menuBarQueue_(os().dispatch->serialQueue("local.mirelight.menu-bar")),
      fullScreenQueue_(os().dispatch->serialQueue("local.mirelight.full-screen")),
      panel_(os().panels->makePanel()),
      commands_(PlaybackCommands::make(*this, notch_, mediaSource_, mediaQueue_, trace_)),
      bundleLocation_(Installation::mainBundle()),
      applicationDirectories_(Installation::applicationDirectories()),
      automationQueue_(os().dispatch->serialQueue("local.noctavel.automation")),
      expandedAtLaunch_(hasSwitch(arguments, "--expanded")) {
    if (trace_)
        mediaSource_->setTrace([](std::string_view line) { writeTraceLine(line); });
}

NotchApp::~NotchApp() {
    removeObservers();
}

double NotchApp::mediaTime() const {
    return os().clock->mediaTime();
}

void NotchApp::report(std::string_view line) const {
    writeTraceLine(line);
}

// Copies the state at the moment of the call. The reading flag is loaded atomically because the
// media queue can clear it.
NotchAppView NotchApp::state() const {
    return NotchAppView{
        .manuallyExpanded = manuallyExpanded_,
        .hidden = hidden_,
        .fullScreen = fullScreen_,
        .menuBarFit = menuBarFit_,
        .awaitingUnlock = awaitingUnlock_,
        .showingAppDialog = showingAppDialog_,
        .launchConfirmationPending = pendingLaunchConfirmation_,
        .readingMedia = reading_->load(),
        .readingMenuBar = readingMenuBar_,
        .pauseDeadline = pauseDeadline_,
        .pausedMedia = pausedMedia_,
        .pauseRevealedByHover = pauseRevealedByHover_,
        .seeking = commands_->seeking(),
        .playbackFeedback = commands_->feedback(),
    };
}

void NotchApp::didFinishLaunching() {
    if (launched_)
        return;
    launched_ = true;
    mediaSource_->chrome()->start();
    // A launch behind a locked screen must be noted here: sessionLockChanged ignores an unlock
    // that was not awaited, so the unlock animation would not play.
    awaitingUnlock_ = os().sessionLock->locked();
    lockObserver_ = os().sessionLock->observe([weak = weak()](bool locked) {
        if (auto self = weak.lock())
            self->sessionLockChanged(locked);
    });

    panel_->setContent([weak = weak()](platform::Canvas& canvas) {
        if (auto self = weak.lock())
            self->notch_.draw(canvas);
    });
    panel_->setAccessibilityLabel("Noctavel");
    installViewCallbacks();

    screenObserver_ = os().screens->observeChanges([weak = weak()] {
        if (auto self = weak.lock())
            self->positionPanel();
    });
    installObservers();

    manuallyExpanded_ = expandedAtLaunch_;
    positionPanel();
    updateActivities();
    // Run once directly, so the first values do not wait a full interval for the timer started
    // next.
    refresh();
    startHousekeeping();

    if (trace_) {
        const Rect f = panel_->frame();
        report("screen: " + traceFrame(f.x, f.y, f.width, f.height) +
               " accessibility: " + std::string(traceBool(MediaSource::trusted())));
        // The buses answer on their own time: what is missing is known a moment later.
        limitationsReport_ = os().dispatch->after(platform::Seconds(2), [weak = weak()] {
            if (auto self = weak.lock())
                for (const auto& limitation : os().application->limitations())
                    self->report("unavailable: " + limitation);
        });
    }
    updateTrayMenu();
    prepareFirstLaunch();
}

// The controller owns the view and the panel, so a strong pointer in their callbacks would form a
// cycle and keep it alive for good. Each callback locks a weak one and does nothing when the
// controller is gone.
void NotchApp::installViewCallbacks() {
    notch_.onExpand = [weak = weak()] {
        if (auto self = weak.lock())
            self->togglePanel();
    };
    notch_.onTimerToggle = [weak = weak()](const std::string& id) {
        if (auto self = weak.lock()) {
            // The view holds its own copy of the activities, so updateActivities has to carry the
            // change over; otherwise it would show only at the next refresh.
            self->activities_.pauseOrResume(id);
            self->updateActivities();
        }
    };
    notch_.onDismiss = [weak = weak()](const std::string& id) {
        if (auto self = weak.lock()) {
            self->activities_.dismiss(id);
            self->updateActivities();
        }
    };
    notch_.onPage = [weak = weak()](int step) {
        if (auto self = weak.lock()) {
            // The step is added unchecked and updateActivities clamps it: with three activities
            // the last page is 1, so a step from 1 to 2 falls back to 1. When the new page is in
            // range, updateActivities sees no difference and returns early, so the layout and the
            // frames are handled here.
            self->notch_.page += step;
            self->notch_.invalidateLayout();
            self->updateActivities();
            self->wakeFrameLoop();
        }
    };
    notch_.onShowSoundMenu = [weak = weak()] {
        if (auto self = weak.lock())
            self->showSoundMenu();
    };
    notch_.onPlayback = [weak = weak()](PlaybackCommand command) {
        if (auto self = weak.lock())
            self->commands_->handlePlayback(command);
    };
    notch_.onSeek = [weak = weak()](double seconds) {
        if (auto self = weak.lock())
            self->commands_->handleSeek(seconds);
    };
    notch_.onOpenPlayer = [weak = weak()] {
        if (auto self = weak.lock())
            self->openPlayer();
    };
    notch_.onNeedsDisplay = [weak = weak()](const Rect& area) {
        if (auto self = weak.lock()) {
            // The reverse of toView below: with the origin at x = −32, view x 68 is window x 100.
            self->panel_->setNeedsDisplay({area.x - NotchView::boundsOrigin.x,
                                           area.y - NotchView::boundsOrigin.y, area.width,
                                           area.height});
        }
    };
    notch_.iconProvider = [weak = weak()](const std::string& bundle) -> platform::ImageRef {
        auto self = weak.lock();
        return self ? self->artwork_->playerIcon(bundle) : nullptr;
    };

    // The view works in its own coordinates: the window's left edge is view x = −32.
    const auto toView = [](Point p) {
        return Point{p.x + NotchView::boundsOrigin.x, p.y + NotchView::boundsOrigin.y};
    };
    platform::PanelPointerHandlers handlers;
    // The frames may be resting when the user presses, drags or releases, so these three handlers
    // wake them after the view has taken the event.
    handlers.mouseDown = [weak = weak(), toView](Point p) {
        if (auto self = weak.lock()) {
            self->notch_.mouseDown(toView(p));
            self->wakeFrameLoop();
        }
    };
    handlers.mouseDragged = [weak = weak(), toView](Point p) {
        if (auto self = weak.lock()) {
            self->notch_.mouseDragged(toView(p));
            self->wakeFrameLoop();
        }
    };
    handlers.mouseUp = [weak = weak(), toView](Point p) {
        if (auto self = weak.lock()) {
            self->notch_.mouseUp(toView(p));
            self->wakeFrameLoop();
        }
    };
    handlers.secondaryClick = [weak = weak()](Point) {
        if (auto self = weak.lock())
            self->showStatusMenu();
    };
    panel_->setPointerHandlers(std::move(handlers));
}

// The returned handles are kept in members, and removeObservers lets them go.
void NotchApp::installObservers() {
    outsideMonitor_ = os().pointer->observeClicksElsewhere([weak = weak()] {
        if (auto self = weak.lock())
            self->clickedElsewhere();
    });
    spotifyObserver_ = os().playbackNotifications->observeSpotify(
        [weak = weak()](const platform::UserInfo& userInfo) {
            if (auto self = weak.lock())
                self->receiveSpotifyNotification(userInfo);
        });
    frontmostObserver_ = os().workspace->observeFrontmostChanges([weak = weak()] {
        if (auto self = weak.lock())
            self->frontmostApplicationChanged();
    });
    workspaceObserver_ = os().workspace->observeWorkspaceChanges([weak = weak()] {
        if (auto self = weak.lock())
            self->workspaceChanged();
    });
}

// Besides the observers this drops delayed steps that have not run yet. It is called from
// willTerminate and again from the destructor, so it has to stand a second call.
void NotchApp::removeObservers() {
    outsideMonitor_.reset();
    notchHoverMonitor_.reset();
    spotifyObserver_.reset();
    frontmostObserver_.reset();
    workspaceObserver_.reset();
    workspaceRecheck_.reset();
    lockObserver_.reset();
    unlockStep_.reset();
    limitationsReport_.reset();
    menuFacts_.stop();
}

void NotchApp::willTerminate() {
    if (terminated_)
        return;
    // Set first because restIfNothingShown and wakeFromRest test it: a late wake-up can then not
    // start the timer again.
    terminated_ = true;
    mediaSource_->chrome()->stop();
    if (displayLink_)
        displayLink_->invalidate();
    housekeeping_.reset();
    quietWatch_.reset();
    // A download, decode or local read still running would only hold up the exit, and what it
    // found must not reach a program that is ending.
    artwork_->cancel();
    // A command's follow-ups would read and redraw for a program that is ending.
    commands_->stop();
    removeObservers();
}

// There is one alert at a time: a new one replaces the one on screen, with no queue. The end is
// stored as a point in time, so a duration of 2.2 expires 2.2 seconds after this call.
void NotchApp::postAlert(std::string title, std::string detail, std::optional<std::string> symbol,
                         double duration) {
    notch_.alert = NotchAlert(std::move(title), std::move(detail), std::move(symbol),
                              os().clock->now() + platform::Seconds(duration), !manuallyExpanded_);
    notch_.invalidateLayout();
    wakeFrameLoop();
}

void NotchApp::wakeFrameLoop() {
    // Comes before the early return, so a change that arrives in full screen still ends the rest
    // and restarts the refresh.
    wakeFromRest();
    if (fullScreen_ || !displayLink_ || !displayLink_->paused())
        return;
    // While nothing is on screen the full-screen scan rests; when its answer is older than one
    // refresh, the panel waits for a new one so it never flashes over a full-screen window.
    const bool scanIsCurrent =
        lastFullScreenScan_ && mediaTime() - *lastFullScreenScan_ <= refreshInterval;
    if (!scanIsCurrent && !notchDisplayBounds_.isEmpty()) {
        // Set before the call because refreshFullScreen can answer at once from the last scan. It
        // then updates the scan time and calls wakeFrameLoop again, which finds the scan current
        // and goes on to start the frames.
        wakeAfterFullScreenScan_ = true;
        refreshFullScreen();
        return;
    }
    notch_.resetFrameClock();
    displayLink_->setPaused(false);
}

bool NotchApp::framesRunning() const {
    return displayLink_ && !displayLink_->paused();
}

void NotchApp::refresh() {
    // With nothing on screen there is nothing to step aside with: the scan waits for the next
    // wake-up, so an idle panel costs only the timer and the media read.
    if (watchesFullScreen())
        refreshFullScreen();
    else
        stopFollowingWindows();
    refreshMenuBarClearance();

    const auto reading = PowerStatus::read();
    // An alert needs two readings in a row that differ, so the first reading only sets the base
    // for comparison.
    if (power_ && reading && power_->pluggedIn != reading->pluggedIn) {
        const std::string detail = std::to_string(reading->percent) + "% battery";
        if (reading->pluggedIn)
            postAlert("Power connected", detail, "bolt.fill");
        else
            postAlert("Running on battery", detail, "battery.50percent");
    }
    power_ = reading;

    const auto name = AudioStatus::outputName();
    // After a moment without an output the next one is not announced: going from speakers to none
    // to headphones posts nothing, while speakers straight to headphones does.
    if (hadOutput_ && name && outputName_ != name)
        postAlert("Audio output changed", *name, "headphones");
    outputName_ = name;
    hadOutput_ = name.has_value();

    // When several timers finish in the same refresh, the last alert replaces the others on
    // screen, but each still gets its beep and its desktop notification where that service exists.
    for (const auto& finished : activities_.newlyFinished()) {
        os().sound->beep();
        postAlert(finished.title, "Timer finished", "bell.fill");
        // A bell is easily missed away from the screen: the desktop keeps this one.
        if (os().notifications)
            os().notifications->post(finished.title, "Timer finished");
    }
    updateActivities();
    updateTrayMenu();
    refreshMedia();
    // Frames rest while nothing moves. One frame here, in the same wake-up, settles whatever
    // changed without asking for frames.
    if (panel_->visible() && !fullScreen_ && displayLink_ && displayLink_->paused()) {
        notch_.resetFrameClock();
        frame(mediaTime());
    }
    // Reads that find nothing come back only when that matters, so resting is decided here too.
    if (!lastReadMedia_)
        restIfNothingShown();
}

void NotchApp::refreshMedia() {
    // Lets one read run at a time. A request made meanwhile is dropped, not queued, and the next
    // refresh asks again. Each way out of a read must clear the flag, or media would not be read
    // again.
    if (reading_->exchange(true))
        return;
    // A read that finds nothing, after one that found nothing with nothing shown, changes
    // nothing: the main thread is not woken for it.
    const bool emptyReadMatters = notch_.media() || lastReadMedia_;
    // The flag is captured as a shared pointer of its own, so the queue can clear it without
    // touching the controller, which may be gone by then.
    mediaQueue_->async([source = std::weak_ptr<MediaSource>(mediaSource_), weak = weak(),
                        reading = reading_, emptyReadMatters] {
        std::optional<MediaItem> item;
        if (auto reader = source.lock())
            item = reader->read();
        if (!item && !emptyReadMatters) {
            *reading = false;
            return;
        }
        onMainThread(weak, [item = std::move(item), reading](NotchApp& self) mutable {
            *reading = false;
            // Taken before the item is moved into applyMedia.
            self.lastReadMedia_ = QuietReading::mediaOf(item);
            self.applyMedia(std::move(item));
            self.restIfNothingShown();
        });
    });
}

// Assigning the handle replaces a running timer, so calling this again shifts the phase of the
// refresh. nextRefreshAt_ follows the timer for refreshWithClockTexts.
void NotchApp::startHousekeeping() {
    nextRefreshAt_ = mediaTime() + refreshInterval;
    housekeeping_ = os().dispatch->every(platform::Seconds(refreshInterval), [weak = weak()] {
        if (auto self = weak.lock()) {
            self->nextRefreshAt_ = self->mediaTime() + refreshInterval;
            self->refresh();
        }
    });
}

void NotchApp::refreshWithClockTexts() {
    // The refresh takes the phase of the countdown's ticks, so both share one wake-up a second.
    // Moving it runs it now when it was due within half a second, not when it just ran.
    constexpr double inPhase = 0.002;
    // Without the timer the refresh is resting and there is no phase to move.
    if (!housekeeping_)
        return;
    const double now = mediaTime();
    // Already in step: with an interval of 1, now at 19.0 and the next refresh at 20.001, the
    // difference is 0.001 and the timer is left alone.
    if (std::abs(nextRefreshAt_ - (now + refreshInterval)) < inPhase)
        return;
    // Worked out before startHousekeeping overwrites nextRefreshAt_. At 20.0 with the next refresh
    // at 20.3, it runs now; with 20.7 it last ran about 0.3 seconds ago and waits for the new
    // timer.
    const bool dueSoon = nextRefreshAt_ - now <= refreshInterval / 2;
    startHousekeeping();
    if (dueSoon)
        refresh();
}

// Running frames count as something shown, even when the panel is not visible and the content is
// gone.
bool NotchApp::nothingShown() const {
    return !panel_->visible() && !notch_.media() && activities_.items.empty() && !notch_.alert &&
           !framesRunning();
}

void NotchApp::restIfNothingShown() {
    // No timer means the refresh already rests, so repeated calls do not build a second watch.
    if (!housekeeping_ || terminated_ || !nothingShown())
        return;
    housekeeping_.reset();
    // Whoever read the window list last (the menu bar's measurement reads it too), it need not
    // follow the desktop while the panel sleeps.
    stopFollowingWindows();
    // The watch gets a copy of the last known values, so it can compare on the media queue without
    // reading members that belong to the main thread.
    QuietReading last;
    last.media = lastReadMedia_;
    if (power_)
        last.pluggedIn = power_->pluggedIn;
    last.outputName = outputName_;
    quietWatch_ = mediaQueue_->every(
        platform::Seconds(refreshInterval),
        [source = std::weak_ptr<MediaSource>(mediaSource_), weak = weak(), last] {
            const auto reader = source.lock();
            // An unchanged reading ends here without waking the main thread, which is the point of
            // resting.
            if (!reader || QuietReading::read(*reader) == last)
                return;
            onMainThread(weak, [](NotchApp& self) {
                // The watch can tick again before the main thread has handled the first
                // difference. The second job then finds the watch gone and does not refresh twice.
                if (!self.quietWatch_)
                    return; // already woken
                // The timer must be back before refresh runs, because restIfNothingShown needs it
                // to go to rest again with new values when the change shows nothing.
                self.wakeFromRest();
                self.refresh();
            });
        });
    if (trace_)
        report("refresh: resting");
}

// Returns at once unless the refresh rests, so wakeFrameLoop can call it each time. It restarts
// the timer but does not refresh, so values arrive an interval later unless the caller refreshes
// itself.
void NotchApp::wakeFromRest() {
    if (!quietWatch_ || terminated_)
        return;
    quietWatch_.reset();
    startHousekeeping();
    if (trace_)
        report("refresh: awake");
}

void NotchApp::updateActivities() {
    const int count = static_cast<int>(activities_.items.size());
    // Two activities fit on a page and pages count from 0: five give (5 − 1) / 2 = 2, two give 0.
    // The empty list is handled apart and also gives 0.
    const int lastPage = count > 0 ? (count - 1) / 2 : 0;
    // Brings the page back when activities disappear: on page 2 of five, dismissing one leaves
    // four, whose last page is 1.
    const int page = std::clamp(notch_.page, 0, lastPage);
    // Called on every refresh: only a change is drawn; the countdowns redraw themselves.
    if (notch_.activities == activities_.items && notch_.page == page)
        return;
    notch_.activities = activities_.items;
    notch_.page = page;
    notch_.invalidateLayout();
    wakeFrameLoop();
}

void NotchApp::receiveSpotifyNotification(const platform::UserInfo& userInfo) {
    auto record = SpotifyPlayback::fromUserInfo(userInfo);
    const bool stopped = reportsStopped(userInfo);
    // A stop report is passed on even when no record could be made from it; with neither there is
    // nothing to tell the source.
    if (!record && !stopped)
        return;
    // Handed over on the media queue because refreshMedia reads the same source there. The new
    // read is requested only after the source has the notification.
    mediaQueue_->async([source = std::weak_ptr<MediaSource>(mediaSource_), weak = weak(),
                        record = std::move(record), stopped] {
        if (auto reader = source.lock())
            reader->receiveSpotify(record, stopped);
        onMainThread(weak, [](NotchApp& self) { self.refreshMedia(); });
    });
}

void NotchApp::sessionLockChanged(bool locked) {
    if (locked) {
        awaitingUnlock_ = true;
        notch_.clearUnlock();
        return;
    }
    // Ignores an unlocked report that follows no lock, so a repeated one does not play the
    // animation again.
    if (!awaitingUnlock_)
        return;
    awaitingUnlock_ = false;
    unlockStep_ = os().dispatch->after(platform::Seconds(unlockDelay), [weak = weak()] {
        if (auto self = weak.lock())
            self->screenUnlocked();
    });
}

void NotchApp::screenUnlocked() {
    // The screen may have been locked again, or the panel hidden, during the delay. The pending
    // step is not cancelled in those cases, so it is checked here.
    if (awaitingUnlock_ || hidden_)
        return;
    notch_.showUnlock(mediaTime());
    wakeFrameLoop();
    if (trace_)
        report("unlock animation started");
}

void NotchApp::openURLs(const std::vector<std::string>& urls) {
    // With several URLs the last message stays on screen, since each alert replaces the one
    // before. The activities go to the view once, after the whole list.
    for (const auto& url : urls)
        if (const auto message = activities_.updateFromURL(url))
            postAlert(*message, "Live activity", "bolt.horizontal.circle.fill");
    updateActivities();
}

void NotchApp::reopen() {
    showAppControls();
}

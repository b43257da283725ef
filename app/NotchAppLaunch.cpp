// Launch, the one-second refresh, lock and unlock, URLs from other programs, termination.
#include "app/CommandLine.h"
#include "app/Installation.h"
#include "app/NotchApp.h"
#include "app/TraceLine.h"
#include "bridge/ChromeMedia.h"
#include "media/AudioStatus.h"
#include "media/MediaSource.h"
#include "platform/Services.h"

#include <algorithm>
#include <cctype>

namespace {

platform::Services& os() {
    return platform::services();
}

// "Player State" of a playback notification, when it says the player stopped or paused.
bool reportsStopped(const platform::UserInfo& userInfo) {
    const auto state = userInfo.find("Player State");
    if (state == userInfo.end())
        return false;
    const auto* text = std::get_if<std::string>(&state->second);
    if (!text)
        return false;
    std::string lower = *text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower == "stopped" || lower == "paused";
}

} // namespace

std::shared_ptr<NotchApp> NotchApp::make(const std::vector<std::string>& arguments) {
    return std::shared_ptr<NotchApp>(new NotchApp(arguments));
}

NotchApp::NotchApp(const std::vector<std::string>& arguments)
    : trace(hasSwitch(arguments, "--diagnostics")),
      startAtLogin(hasSwitch(arguments, "--start-at-login")),
      mediaSource(std::make_shared<MediaSource>()),
      mediaQueue(os().dispatch->serialQueue("local.mirelight.media")),
      menuBarQueue(os().dispatch->serialQueue("local.mirelight.menu-bar")),
      fullScreenQueue(os().dispatch->serialQueue("local.mirelight.full-screen")),
      panel(os().panels->makePanel()), bundleLocation(Installation::mainBundle()),
      applicationDirectories(Installation::applicationDirectories()),
      automationQueue_(os().dispatch->serialQueue("local.noctavel.automation")),
      expandedAtLaunch_(hasSwitch(arguments, "--expanded")) {
    if (trace)
        mediaSource->setTrace([](std::string_view line) { writeTraceLine(line); });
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

void NotchApp::didFinishLaunching() {
    if (launched_)
        return;
    launched_ = true;
    mediaSource->chrome()->start();
    awaitingUnlock = os().sessionLock->locked();
    lockObserver_ = os().sessionLock->observe([weak = weak()](bool locked) {
        if (auto self = weak.lock())
            self->sessionLockChanged(locked);
    });

    panel->setContent([weak = weak()](platform::Canvas& canvas) {
        if (auto self = weak.lock())
            self->notch.draw(canvas);
    });
    panel->setAccessibilityLabel("Noctavel");
    installViewCallbacks();

    screenObserver_ = os().screens->observeChanges([weak = weak()] {
        if (auto self = weak.lock())
            self->positionPanel();
    });
    installObservers();

    manuallyExpanded = expandedAtLaunch_;
    positionPanel();
    updateActivities();
    refresh();
    housekeeping = os().dispatch->every(platform::Seconds(refreshInterval), [weak = weak()] {
        if (auto self = weak.lock())
            self->refresh();
    });

    if (trace) {
        const Rect f = panel->frame();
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

void NotchApp::installViewCallbacks() {
    notch.onExpand = [weak = weak()] {
        if (auto self = weak.lock())
            self->togglePanel();
    };
    notch.onTimerToggle = [weak = weak()](const std::string& id) {
        if (auto self = weak.lock()) {
            self->activities.pauseOrResume(id);
            self->updateActivities();
        }
    };
    notch.onDismiss = [weak = weak()](const std::string& id) {
        if (auto self = weak.lock()) {
            self->activities.dismiss(id);
            self->updateActivities();
        }
    };
    notch.onPage = [weak = weak()](int step) {
        if (auto self = weak.lock()) {
            self->notch.page += step;
            self->notch.invalidateLayout();
            self->updateActivities();
            self->wakeFrameLoop();
        }
    };
    notch.onShowSoundMenu = [weak = weak()] {
        if (auto self = weak.lock())
            self->showSoundMenu();
    };
    notch.onPlayback = [weak = weak()](PlaybackCommand command) {
        if (auto self = weak.lock())
            self->handlePlayback(command);
    };
    notch.onSeek = [weak = weak()](double seconds) {
        if (auto self = weak.lock())
            self->handleSeek(seconds);
    };
    notch.onOpenPlayer = [weak = weak()] {
        if (auto self = weak.lock())
            self->openPlayer();
    };
    notch.onNeedsDisplay = [weak = weak()](const Rect& area) {
        if (auto self = weak.lock()) {
            self->panel->setNeedsDisplay({area.x - NotchView::boundsOrigin.x,
                                          area.y - NotchView::boundsOrigin.y, area.width,
                                          area.height});
        }
    };
    notch.iconProvider = [weak = weak()](const std::string& bundle) -> platform::ImageRef {
        auto self = weak.lock();
        if (!self)
            return nullptr;
        const auto found = self->playerIcons_.find(bundle);
        return found == self->playerIcons_.end() ? nullptr : found->second;
    };

    // The view works in its own coordinates: the window's left edge is view x = −32.
    const auto toView = [](Point p) {
        return Point{p.x + NotchView::boundsOrigin.x, p.y + NotchView::boundsOrigin.y};
    };
    platform::PanelPointerHandlers handlers;
    handlers.mouseDown = [weak = weak(), toView](Point p) {
        if (auto self = weak.lock()) {
            self->notch.mouseDown(toView(p));
            self->wakeFrameLoop();
        }
    };
    handlers.mouseDragged = [weak = weak(), toView](Point p) {
        if (auto self = weak.lock()) {
            self->notch.mouseDragged(toView(p));
            self->wakeFrameLoop();
        }
    };
    handlers.mouseUp = [weak = weak(), toView](Point p) {
        if (auto self = weak.lock()) {
            self->notch.mouseUp(toView(p));
            self->wakeFrameLoop();
        }
    };
    handlers.secondaryClick = [weak = weak()](Point) {
        if (auto self = weak.lock())
            self->showStatusMenu();
    };
    panel->setPointerHandlers(std::move(handlers));
}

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
    terminated_ = true;
    mediaSource->chrome()->stop();
    if (displayLink)
        displayLink->invalidate();
    housekeeping.reset();
    // A download or decode still running would only hold up the exit.
    if (artTask)
        artTask->cancel();
    artTask.reset();
    // A command's follow-ups would read and redraw for a program that is ending.
    toggleCheck_.reset();
    commandRefresh_.reset();
    seekHold_.reset();
    seekRetry_.reset();
    // A local picture still being read must not reach a program that is ending.
    if (artTask)
        artTask->cancel();
    removeObservers();
}

void NotchApp::postAlert(std::string title, std::string detail, std::optional<std::string> symbol,
                         double duration) {
    notch.alert = NotchAlert(std::move(title), std::move(detail), std::move(symbol),
                             os().clock->now() + platform::Seconds(duration), !manuallyExpanded);
    notch.invalidateLayout();
    wakeFrameLoop();
}

void NotchApp::wakeFrameLoop() {
    if (fullScreen || !displayLink || !displayLink->paused())
        return;
    // While nothing is on screen the full-screen scan rests; when its answer is older than one
    // refresh, the panel waits for a new one so it never flashes over a full-screen window.
    const bool scanIsCurrent =
        lastFullScreenScan_ && mediaTime() - *lastFullScreenScan_ <= refreshInterval;
    if (!scanIsCurrent && !notchDisplayBounds.isEmpty()) {
        wakeAfterFullScreenScan_ = true;
        refreshFullScreen();
        return;
    }
    notch.resetFrameClock();
    displayLink->setPaused(false);
}

bool NotchApp::framesRunning() const {
    return displayLink && !displayLink->paused();
}

void NotchApp::refresh() {
    // With nothing on screen there is nothing to step aside with: the scan waits for the next
    // wake-up, so an idle panel costs only the timer and the media read.
    if (fullScreen || framesRunning() || panel->visible())
        refreshFullScreen();
    refreshMenuBarClearance();

    const auto reading = PowerStatus::read();
    if (power && reading && power->pluggedIn != reading->pluggedIn) {
        const std::string detail = std::to_string(reading->percent) + "% battery";
        if (reading->pluggedIn)
            postAlert("Power connected", detail, "bolt.fill");
        else
            postAlert("Running on battery", detail, "battery.50percent");
    }
    power = reading;

    const auto name = AudioStatus::outputName();
    if (hadOutput && name && outputName != name)
        postAlert("Audio output changed", *name, "headphones");
    outputName = name;
    hadOutput = name.has_value();

    for (const auto& finished : activities.newlyFinished()) {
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
    if (panel->visible() && !fullScreen && displayLink && displayLink->paused()) {
        notch.resetFrameClock();
        frame(mediaTime());
    }
}

void NotchApp::refreshMedia() {
    if (polling)
        return;
    polling = true;
    mediaQueue->async([source = std::weak_ptr<MediaSource>(mediaSource), weak = weak()] {
        std::optional<MediaItem> item;
        if (auto reader = source.lock())
            item = reader->read();
        platform::services().dispatch->async([weak, item = std::move(item)]() mutable {
            if (auto self = weak.lock()) {
                self->polling = false;
                self->applyMedia(std::move(item));
            }
        });
    });
}

void NotchApp::updateActivities() {
    const int count = static_cast<int>(activities.items.size());
    const int lastPage = count > 0 ? (count - 1) / 2 : 0;
    const int page = std::clamp(notch.page, 0, lastPage);
    // Called on every refresh: only a change is drawn; the countdowns redraw themselves.
    if (notch.activities == activities.items && notch.page == page)
        return;
    notch.activities = activities.items;
    notch.page = page;
    notch.invalidateLayout();
    wakeFrameLoop();
}

void NotchApp::receiveSpotifyNotification(const platform::UserInfo& userInfo) {
    auto record = SpotifyPlayback::fromUserInfo(userInfo);
    const bool stopped = reportsStopped(userInfo);
    if (!record && !stopped)
        return;
    mediaQueue->async([source = std::weak_ptr<MediaSource>(mediaSource), weak = weak(),
                       record = std::move(record), stopped] {
        if (auto reader = source.lock())
            reader->receiveSpotify(record, stopped);
        platform::services().dispatch->async([weak] {
            if (auto self = weak.lock())
                self->refreshMedia();
        });
    });
}

void NotchApp::sessionLockChanged(bool locked) {
    if (locked) {
        awaitingUnlock = true;
        notch.clearUnlock();
        return;
    }
    if (!awaitingUnlock)
        return;
    awaitingUnlock = false;
    unlockStep_ = os().dispatch->after(platform::Seconds(unlockDelay), [weak = weak()] {
        if (auto self = weak.lock())
            self->screenUnlocked();
    });
}

void NotchApp::screenUnlocked() {
    if (awaitingUnlock || hidden)
        return;
    notch.showUnlock(mediaTime());
    wakeFrameLoop();
    if (trace)
        report("unlock animation started");
}

void NotchApp::openURLs(const std::vector<std::string>& urls) {
    for (const auto& url : urls)
        if (const auto message = activities.updateFromURL(url))
            postAlert(*message, "Live activity", "bolt.horizontal.circle.fill");
    updateActivities();
}

void NotchApp::reopen() {
    showAppControls();
}

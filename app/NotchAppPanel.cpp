// Placing the panel on the notch display and the frame loop that decides, frame by frame,
// whether the notch shows, opens and takes clicks.
#include "app/NotchApp.h"
#include "platform/Services.h"

#include <algorithm>

namespace {

const platform::Services& os() {
    return platform::services();
}

// The view's coordinates start 32 points left of the window's edge.
Rect windowRect(const Rect& view) {
    return {view.x - NotchView::boundsOrigin.x, view.y - NotchView::boundsOrigin.y, view.width,
            view.height};
}

Point viewPoint(Point window) {
    return {window.x + NotchView::boundsOrigin.x, window.y + NotchView::boundsOrigin.y};
}

// Far from any control: what the view sees when the pointer is unknown.
constexpr Point nowhere{-100000, -100000};

} // namespace

void NotchApp::positionPanel() {
    const auto placement =
        PanelPlacement::place(os().screens->screens(), os().screens->mainScreen());
    if (!placement)
        return; // no display: everything stays as it was
    applyPlacement(*placement);
}

void NotchApp::applyPlacement(const PanelPlacement& placement) {
    if (placement.displayBounds != notchDisplayBounds_ ||
        placement.topInset != notchDisplayTopInset_)
        scannedWindows_.reset(); // the last scan looked at another display
    notchDisplayBounds_ = placement.displayBounds;
    notchDisplayTopInset_ = placement.topInset;
    notch_.setGeometry(placement.geometry);
    pausedHoverRegion_ = placement.pausedHoverRegion;
    menuBarRegion_ = placement.menuBarRegion;
    // On a notch display the notch waits for the menu bar to be measured.
    updateMenuBarFit(menuBarRegion_ ? MenuBarFit::hidden : MenuBarFit::expanded);
    refreshMenuBarClearance();

    panel_->setFrame(placement.panelFrame);
    panel_->setNeedsDisplay();
    setPanelAcceptsMouse(false);
    makeDisplayLink(placement.screen);
    refreshFullScreen();
}

void NotchApp::makeDisplayLink(const platform::Screen& screen) {
    if (displayLink_)
        displayLink_->invalidate();
    displayLink_ = panel_->makeDisplayLink([weak = weak()](double targetTimestamp) {
        if (auto self = weak.lock())
            self->frame(targetTimestamp);
    });
    const double maximum = screen.maximumFramesPerSecond;
    displayLink_->setFrameRateRange(std::min(maximum, PanelPlacement::lowestFrameRate), maximum,
                                    maximum);
    notch_.resetFrameClock();
    displayLink_->setPaused(fullScreen_);
}

void NotchApp::setPanelAcceptsMouse(bool accepts) {
    std::optional<Rect> region;
    if (accepts)
        region = windowRect(notch_.visibleFrame());
    if (panel_->acceptsMouse() == accepts && acceptedRegion_ == region)
        return;
    acceptedRegion_ = region;
    panel_->setAcceptsMouse(accepts, region.value_or(Rect{}));
}

void NotchApp::hidePanelNow() {
    setPanelAcceptsMouse(false);
    panel_->orderOut();
    notch_.resetPresentation();
}

void NotchApp::frame(double at) {
    if (fullScreen_)
        return;
    notch_.expireUnlock(at);
    if (notch_.alert && notch_.alert->until <= os().clock->now()) {
        notch_.alert.reset();
        notch_.invalidateLayout();
    }
    showLaunchConfirmationIfReady();
    const bool occupied = !notch_.activities.empty() || notch_.alert || notch_.isShowingUnlock();

    const auto screenPointer = os().pointer->location();
    const Point pointer =
        screenPointer ? viewPoint(panel_->convertFromScreen(*screenPointer)) : nowhere;

    // A paused item stays while the pointer is on it. Without a notch this holds for any paused
    // item, not only one brought back by hovering: the pill is the only way back to a player the
    // user paused from it.
    const bool holdsUnderPointer = pauseRevealedByHover_ || !notch_.geometry().hasNotch;
    if (holdsUnderPointer && !hidden_ && !awaitingUnlock_ && menuBarFit_ != MenuBarFit::hidden) {
        const bool overStrip = screenPointer && pausedHoverRegion_.contains(*screenPointer);
        if (overStrip || notch_.visibleFrame().contains(pointer))
            pauseDeadline_ = at + pausedMediaHold;
    }

    const bool holdExpired = notch_.optimisticPlaying != true && !notch_.isScrubbing() &&
                             pauseDeadline_ && at >= *pauseDeadline_;
    if (holdExpired && notch_.media() && !notch_.media()->playing) {
        pauseRevealedByHover_ = false;
        if (occupied)
            notch_.setMedia(std::nullopt); // the activities or the alert take the notch over
        else
            manuallyExpanded_ = false;
    }
    const bool hasMedia = notch_.media().has_value();

    bool visible = false;
    if (!hidden_ && menuBarFit_ != MenuBarFit::hidden && ((hasMedia && !holdExpired) || occupied)) {
        visible = true;
        if (menuBarFit_ == MenuBarFit::expanded)
            notch_.expanded = manuallyExpanded_ || (notch_.alert && notch_.alert->whileCollapsed);
        else
            notch_.expanded = false;
    } else if (!hidden_ && menuBarFit_ == MenuBarFit::expanded && manuallyExpanded_) {
        visible = true;
        notch_.expanded = true;
    } else {
        notch_.expanded = false;
    }
    notch_.presented = visible || (notch_.isPresenting() && notch_.isAboveCompactHeight());

    bool show = false;
    bool pointerHits = false;
    if (visible) {
        notch_.tick(at, pointer, true);
        show = true;
        // Where the pointer is seen only over the panel itself (Wayland, XWayland), the panel
        // must take it over its whole shape, or it would never learn the pointer is there.
        pointerHits = notch_.isScrubbing() || notch_.visibleFrame().contains(pointer) ||
                      !os().pointer->global();
    } else {
        notch_.tick(at, pointer, notch_.isPresenting());
        show = notch_.isPresenting();
        pointerHits = notch_.isScrubbing();
    }
    setPanelAcceptsMouse(pointerHits);
    const Rect shape = windowRect(notch_.visibleFrame());
    if (shownVisibleRegion_ != shape) {
        shownVisibleRegion_ = shape;
        panel_->setVisibleRegion(shape);
    }

    if (show) {
        if (!panel_->visible())
            panel_->orderFront();
        followPointerWhileShown(true);
        scheduleClockTexts();
        if (!notch_.isAnimating())
            restFrameLoop();
        else
            displayLink_->setPaused(false); // when called outside the frames
        return;
    }
    if (panel_->visible())
        panel_->orderOut();
    if (holdExpired)
        notch_.setMedia(std::nullopt);
    followPointerWhileShown(false);
    clockTextsStep_.reset();
    restWake_.reset();
    displayLink_->setPaused(true);
}

void NotchApp::restFrameLoop() {
    displayLink_->setPaused(true);
    const double now = mediaTime();
    std::optional<double> wakeAt;
    const auto wakeBy = [&wakeAt](double at) { wakeAt = wakeAt ? std::min(*wakeAt, at) : at; };
    if (pauseDeadline_ && notch_.media() && !notch_.media()->playing)
        wakeBy(*pauseDeadline_);
    if (notch_.alert)
        wakeBy(now + (notch_.alert->until - os().clock->now()).count());
    if (!wakeAt) {
        restWake_.reset();
        return;
    }
    restWake_ =
        os().dispatch->after(platform::Seconds(std::max(0.0, *wakeAt - now)), [weak = weak()] {
            if (auto self = weak.lock())
                self->wakeFrameLoop();
        });
}

// While the panel shows, a pointer coming near it or leaving it may hover a control, so it wakes
// the frames; moves elsewhere on the screen cost only this check.
void NotchApp::followPointerWhileShown(bool shown) {
    if (shown == static_cast<bool>(panelPointerMoves_))
        return;
    if (!shown) {
        panelPointerMoves_.reset();
        pointerNearPanel_ = false;
        return;
    }
    panelPointerMoves_ = os().pointer->observeMoves([weak = weak()] {
        if (auto self = weak.lock())
            self->pointerMovedWhileShown();
    });
}

void NotchApp::pointerMovedWhileShown() {
    constexpr double nearby = 8;
    const auto screenPointer = os().pointer->location();
    bool near = false;
    if (screenPointer) {
        const Point pointer = viewPoint(panel_->convertFromScreen(*screenPointer));
        near = notch_.visibleFrame().insetBy(-nearby, -nearby).contains(pointer) ||
               pausedHoverRegion_.contains(*screenPointer);
    }
    if (near || pointerNearPanel_)
        wakeFrameLoop();
    pointerNearPanel_ = near;
}

// Countdowns and the playing times change once a second: one step then redraws just them.
void NotchApp::scheduleClockTexts() {
    const auto until = notch_.secondsUntilClockTextsChange();
    if (!until) {
        clockTextsStep_.reset();
        return;
    }
    // A step already due no later than the change stays; the ~frame of slack keeps a step that is
    // about to run from being replaced on every frame.
    const double dueAt = os().clock->mediaTime() + *until;
    if (clockTextsStep_ && clockTextsDueAt_ <= dueAt + 0.02)
        return;
    clockTextsDueAt_ = dueAt;
    clockTextsStep_ = os().dispatch->after(platform::Seconds(*until + 0.005), [weak = weak()] {
        if (auto self = weak.lock()) {
            self->clockTextsStep_.reset();
            self->notch_.redrawClockTexts();
            self->refreshWithClockTexts();
            self->scheduleClockTexts();
        }
    });
}

void NotchApp::togglePanel() {
    if (fullScreen_ || menuBarFit_ != MenuBarFit::expanded)
        return;
    hidden_ = false;
    manuallyExpanded_ = !manuallyExpanded_;
    if (!manuallyExpanded_)
        notch_.alert.reset();
    notch_.expanded = manuallyExpanded_;
    wakeFrameLoop();
}

void NotchApp::toggleVisibility() {
    hidden_ = !hidden_;
    if (hidden_)
        manuallyExpanded_ = false;
    wakeFrameLoop();
}

void NotchApp::clickedElsewhere() {
    // While a seek is in flight the user is still working the panel.
    if (commands_->seeking())
        return;
    manuallyExpanded_ = false;
    notch_.expanded = false;
    wakeFrameLoop();
}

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
    notchDisplayBounds = placement.displayBounds;
    notchDisplayTopInset = placement.topInset;
    notch.setGeometry(placement.geometry);
    pausedHoverRegion = placement.pausedHoverRegion;
    menuBarRegion = placement.menuBarRegion;
    // On a notch display the notch waits for the menu bar to be measured.
    updateMenuBarFit(menuBarRegion ? MenuBarFit::hidden : MenuBarFit::expanded);
    refreshMenuBarClearance();

    panel->setFrame(placement.panelFrame);
    panel->setNeedsDisplay();
    setPanelAcceptsMouse(false);
    makeDisplayLink(placement.screen);
    refreshFullScreen();
}

void NotchApp::makeDisplayLink(const platform::Screen& screen) {
    if (displayLink)
        displayLink->invalidate();
    displayLink = panel->makeDisplayLink([weak = weak()](double targetTimestamp) {
        if (auto self = weak.lock())
            self->frame(targetTimestamp);
    });
    const double maximum = screen.maximumFramesPerSecond;
    displayLink->setFrameRateRange(std::min(maximum, PanelPlacement::lowestFrameRate), maximum,
                                   maximum);
    notch.resetFrameClock();
    displayLink->setPaused(fullScreen);
}

void NotchApp::setPanelAcceptsMouse(bool accepts) {
    std::optional<Rect> region;
    if (accepts)
        region = windowRect(notch.visibleFrame());
    if (panel->acceptsMouse() == accepts && acceptedRegion_ == region)
        return;
    acceptedRegion_ = region;
    panel->setAcceptsMouse(accepts, region.value_or(Rect{}));
}

void NotchApp::hidePanelNow() {
    setPanelAcceptsMouse(false);
    panel->orderOut();
    notch.resetPresentation();
}

void NotchApp::frame(double at) {
    if (fullScreen)
        return;
    notch.expireUnlock(at);
    if (notch.alert && notch.alert->until <= os().clock->now()) {
        notch.alert.reset();
        notch.invalidateLayout();
    }
    showLaunchConfirmationIfReady();
    const bool occupied = !notch.activities.empty() || notch.alert || notch.isShowingUnlock();

    const auto screenPointer = os().pointer->location();
    const Point pointer =
        screenPointer ? viewPoint(panel->convertFromScreen(*screenPointer)) : nowhere;

    // A paused item stays while the pointer is on it. Without a notch this holds for any paused
    // item, not only one brought back by hovering: the pill is the only way back to a player the
    // user paused from it.
    const bool holdsUnderPointer = pauseRevealedByHover || !notch.geometry().hasNotch;
    if (holdsUnderPointer && !hidden && !awaitingUnlock && menuBarFit != MenuBarFit::hidden) {
        const bool overStrip = screenPointer && pausedHoverRegion.contains(*screenPointer);
        if (overStrip || notch.visibleFrame().contains(pointer))
            pauseDeadline = at + pausedMediaHold;
    }

    const bool holdExpired = notch.optimisticPlaying != true && !notch.isScrubbing() &&
                             pauseDeadline && at >= *pauseDeadline;
    if (holdExpired && notch.media() && !notch.media()->playing) {
        pauseRevealedByHover = false;
        if (occupied)
            notch.setMedia(std::nullopt); // the activities or the alert take the notch over
        else
            manuallyExpanded = false;
    }
    const bool hasMedia = notch.media().has_value();

    bool visible = false;
    if (!hidden && menuBarFit != MenuBarFit::hidden && ((hasMedia && !holdExpired) || occupied)) {
        visible = true;
        if (menuBarFit == MenuBarFit::expanded)
            notch.expanded = manuallyExpanded || (notch.alert && notch.alert->whileCollapsed);
        else
            notch.expanded = false;
    } else if (!hidden && menuBarFit == MenuBarFit::expanded && manuallyExpanded) {
        visible = true;
        notch.expanded = true;
    } else {
        notch.expanded = false;
    }
    notch.presented = visible || (notch.isPresenting() && notch.isAboveCompactHeight());

    bool show = false;
    bool pointerHits = false;
    if (visible) {
        notch.tick(at, pointer, true);
        show = true;
        // Where the pointer is seen only over the panel itself (Wayland, XWayland), the panel
        // must take it over its whole shape, or it would never learn the pointer is there.
        pointerHits = notch.isScrubbing() || notch.visibleFrame().contains(pointer) ||
                      !os().pointer->global();
    } else {
        notch.tick(at, pointer, notch.isPresenting());
        show = notch.isPresenting();
        pointerHits = notch.isScrubbing();
    }
    setPanelAcceptsMouse(pointerHits);
    const Rect shape = windowRect(notch.visibleFrame());
    if (shownVisibleRegion_ != shape) {
        shownVisibleRegion_ = shape;
        panel->setVisibleRegion(shape);
    }

    if (show) {
        if (!panel->visible())
            panel->orderFront();
        followPointerWhileShown(true);
        scheduleClockTexts();
        if (!notch.isAnimating())
            restFrameLoop();
        else
            displayLink->setPaused(false); // when called outside the frames
        return;
    }
    if (panel->visible())
        panel->orderOut();
    if (holdExpired)
        notch.setMedia(std::nullopt);
    followPointerWhileShown(false);
    clockTextsStep_.reset();
    restWake_.reset();
    displayLink->setPaused(true);
}

void NotchApp::restFrameLoop() {
    displayLink->setPaused(true);
    const double now = mediaTime();
    std::optional<double> wakeAt;
    const auto wakeBy = [&wakeAt](double at) { wakeAt = wakeAt ? std::min(*wakeAt, at) : at; };
    if (pauseDeadline && notch.media() && !notch.media()->playing)
        wakeBy(*pauseDeadline);
    if (notch.alert)
        wakeBy(now + (notch.alert->until - os().clock->now()).count());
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
        const Point pointer = viewPoint(panel->convertFromScreen(*screenPointer));
        near = notch.visibleFrame().insetBy(-nearby, -nearby).contains(pointer) ||
               pausedHoverRegion.contains(*screenPointer);
    }
    if (near || pointerNearPanel_)
        wakeFrameLoop();
    pointerNearPanel_ = near;
}

// Countdowns and the playing times change once a second: one step then redraws just them.
void NotchApp::scheduleClockTexts() {
    const auto until = notch.secondsUntilClockTextsChange();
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
            self->notch.redrawClockTexts();
            self->scheduleClockTexts();
        }
    });
}

void NotchApp::togglePanel() {
    if (fullScreen || menuBarFit != MenuBarFit::expanded)
        return;
    hidden = false;
    manuallyExpanded = !manuallyExpanded;
    if (!manuallyExpanded)
        notch.alert.reset();
    notch.expanded = manuallyExpanded;
    wakeFrameLoop();
}

void NotchApp::toggleVisibility() {
    hidden = !hidden;
    if (hidden)
        manuallyExpanded = false;
    wakeFrameLoop();
}

void NotchApp::clickedElsewhere() {
    // While a seek is in flight the user is still working the panel.
    if (seekRequest)
        return;
    manuallyExpanded = false;
    notch.expanded = false;
    wakeFrameLoop();
}

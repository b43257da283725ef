#include "notch/NotchView.h"

#include "platform/Services.h"

#include <algorithm>
#include <cmath>
#include <utility>

NotchView::NotchView()
    : remainingChangedAt_(now()), hoverIcon_(10.5, platform::Color::white()),
      transportPlayIcon_(30, platform::Color::white()),
      transportBackIcon_(21, platform::Color::white()),
      transportForwardIcon_(21, platform::Color::white()),
      unlockIcon_(13, platform::Color::white()), centerButton_("Expand notch",
                                                               [this] {
                                                                   if (onExpand)
                                                                       onExpand();
                                                               }),
      artworkButton_("Expand notch", [this] { routeArtworkClick(); }),
      playbackButton_("Play or pause", [this] { routePlaybackClick(); }), scrubber_(Rect{}) {
    scrubber_.setHidden(true);
    scrubber_.onChange = [this] { requestRedraw(); };
    scrubber_.onCommit = [this](double fraction) { commitScrub(fraction); };
}

NotchView::~NotchView() = default;

platform::WallTime NotchView::now() const {
    platform::Clock* clock = platform::services().clock;
    return clock ? clock->now() : platform::WallTime{};
}

bool NotchView::readReduceMotion() const {
    platform::Appearance* appearance = platform::services().appearance;
    return appearance && appearance->reduceMotion();
}

void NotchView::requestRedraw() {
    requestRedraw({boundsOrigin.x, boundsOrigin.y, frameWidth, frameHeight});
}

void NotchView::requestRedraw(const Rect& area) {
    damage_ = damage_.united(area);
    needsDisplay_ = true;
    ++redrawRequests_;
    if (onNeedsDisplay)
        onNeedsDisplay(area);
}

Rect NotchView::panelArea(const Rect& frame) {
    // The shoulders flare up to 18 points beside the body; the open panel's shadow reaches
    // 3 × 7 points past it, 6 further down.
    constexpr double side = 18 + 22;
    constexpr double below = 6 + 22;
    return {frame.minX() - side, 0, frame.width + 2 * side, frame.maxY() + below};
}

Rect NotchView::soundBarsArea() const {
    // The bars and the hover disc stay within a square as wide as the wave frame.
    const Rect wave = layout().waveFrame();
    const double side = std::max(wave.width, wave.height) + 2;
    return {wave.midX() - side / 2, wave.midY() - side / 2, side, side};
}

Rect NotchView::compactStatusArea() const {
    const Rect right = geometry_.wave();
    return {right.maxX() - 42, right.midY() - 9, 43, 19};
}

Rect NotchView::progressRowArea() const {
    // From the hover bubble above the track down to the time texts, across the open panel.
    const NotchLayout layout = this->layout();
    const double y = layout.mediaRowY() - layout.contentOffset();
    return {17, y + 69, 394, 36};
}

Rect NotchView::activityRowsArea() const {
    const NotchLayout layout = this->layout();
    const int rows = layout.activityRowsShown();
    if (rows == 0)
        return {};
    const double top = layout.activityRowY(0) - layout.contentOffset();
    const double bottom = layout.activityRowY(rows - 1) - layout.contentOffset() + 42;
    return {17, top, 394, bottom - top};
}

namespace {

// Until a count of whole seconds, going down at one per second, shows a new value.
double untilNextWholeSecond(double value) {
    const double fraction = value - std::floor(value);
    return fraction > 0 ? fraction : 1.0;
}

} // namespace

std::optional<double> NotchView::secondsUntilClockTextsChange() const {
    if (!presented || unlockStartedAt_)
        return std::nullopt;
    const platform::WallTime time = now();
    std::optional<double> soonest;
    const auto consider = [&soonest](double seconds) {
        soonest = soonest ? std::min(*soonest, seconds) : seconds;
    };
    const NotchLayout layout = this->layout();
    // The countdown beside the notch and the listed timers count down whole seconds.
    const bool compactCountdown = !media_ && !(alert && alert->symbol) && !activities.empty();
    const int firstRow = page * 2;
    for (int index = 0; index < static_cast<int>(activities.size()); ++index) {
        const bool shown = (index == 0 && compactCountdown) ||
                           (layout.openContentOpacity() > 0 && index >= firstRow &&
                            index < firstRow + layout.activityRowsShown());
        const LiveActivity& activity = activities[static_cast<size_t>(index)];
        if (!shown || !activity.deadline)
            continue;
        if (const auto remaining = activity.remaining(time); remaining && *remaining > 0)
            consider(untilNextWholeSecond(*remaining));
    }
    // The open media row's elapsed and remaining times while the item plays.
    if (media_ && media_->playing && media_->duration > 0 && media_->playbackRate > 0 &&
        layout.openContentOpacity() > 0 && !isScrubbing() && !pendingSeekSeconds_) {
        const double elapsed = displayedElapsed(*media_);
        if (elapsed < media_->duration) {
            const double untilElapsed = 1.0 - (elapsed - std::floor(elapsed));
            const double untilRemaining = untilNextWholeSecond(media_->duration - elapsed);
            consider(std::min(untilElapsed, untilRemaining) / media_->playbackRate);
        }
    }
    return soonest;
}

void NotchView::redrawClockTexts() {
    if (!presented)
        return;
    // Each on its own: the transport row between them stays as it is.
    const NotchLayout layout = this->layout();
    if (!media_ && !activities.empty())
        requestRedraw(compactStatusArea());
    if (layout.openContentOpacity() > 0) {
        if (const Rect rows = activityRowsArea(); !rows.isEmpty())
            requestRedraw(rows);
        if (media_ && media_->duration > 0)
            requestRedraw(progressRowArea());
    }
}

NotchLayout NotchView::layout() const {
    NotchLayout result;
    result.geometry = geometry_;
    result.motion = motion_;
    result.hasMedia = media_.has_value();
    result.hasAlert = alert.has_value();
    result.activityCount = static_cast<int>(activities.size());
    result.page = page;
    return result;
}

std::optional<bool> NotchView::shownPlaying() const {
    if (optimisticPlaying)
        return optimisticPlaying;
    if (media_)
        return media_->playing;
    return std::nullopt;
}

void NotchView::setGeometry(const NotchGeometry& geometry) {
    geometry_ = geometry;
    invalidateLayout();
}

namespace {

// Whether the panel would show the two items alike, apart from the playing position.
bool drawnAlike(const MediaItem& a, const MediaItem& b) {
    return a.identity == b.identity && a.bundle == b.bundle && a.title == b.title &&
           a.subtitle == b.subtitle && a.artwork == b.artwork && a.playing == b.playing &&
           a.canControl == b.canControl && a.duration == b.duration &&
           a.playbackRate == b.playbackRate && a.youtube == b.youtube &&
           a.supportsSeeking() == b.supportsSeeking() &&
           a.skipControl(true) == b.skipControl(true) &&
           a.skipControl(false) == b.skipControl(false);
}

} // namespace

void NotchView::setMedia(std::optional<MediaItem> item) {
    const bool differentMedia =
        media_.has_value() != item.has_value() ||
        (media_ && (media_->identity != item->identity || media_->bundle != item->bundle));
    if (differentMedia) {
        scrubber_.dragFraction.reset();
        pendingSeekSeconds_.reset();
        hoverFraction_.reset();
    }
    // A player reports every second; a report that only moves the position redraws the times,
    // not the panel.
    const bool alike = media_ && item && drawnAlike(*media_, *item);
    // The times show whole seconds elapsed and left.
    const auto shownTimes = [this] {
        const double elapsed = displayedElapsed(*media_);
        return std::pair(std::floor(elapsed), std::floor(media_->duration - elapsed));
    };
    const std::optional<std::pair<double, double>> timesBefore =
        alike ? std::optional(shownTimes()) : std::nullopt;
    media_ = std::move(item);
    mediaIsBrowserAudio_ = media_ && media_->isBrowserAudio();
    backControl_ = media_ ? media_->skipControl(true) : std::nullopt;
    forwardControl_ = media_ ? media_->skipControl(false) : std::nullopt;
    remainingChangedAt_ = now();
    if (!alike)
        requestRedraw();
    else if (shownTimes() != *timesBefore && layout().openContentOpacity() > 0)
        requestRedraw(progressRowArea());
}

void NotchView::setPendingSeekSeconds(std::optional<double> seconds) {
    pendingSeekSeconds_ = seconds;
    requestRedraw();
}

void NotchView::resetPresentation() {
    motion_ = NotchMotion();
    expanded = false;
    presented = false;
    invalidateLayout();
}

void NotchView::invalidateLayout() {
    layoutKey_.clear();
    compactLayoutNeedsUpdate_ = true;
    requestRedraw();
}

void NotchView::showUnlock(double at) {
    unlockStartedAt_ = at;
    unlockIcon_.setOpacity(0);
    requestRedraw();
}

void NotchView::clearUnlock() {
    if (!unlockStartedAt_)
        return;
    unlockStartedAt_.reset();
    unlockIcon_.setOpacity(0);
    requestRedraw();
}

void NotchView::expireUnlock(double at) {
    if (unlockStartedAt_ && at - *unlockStartedAt_ >= unlockDuration)
        clearUnlock();
}

double NotchView::displayedElapsed(const MediaItem& item) const {
    if (scrubber_.dragFraction)
        return *scrubber_.dragFraction * item.duration;
    if (pendingSeekSeconds_)
        return *pendingSeekSeconds_;
    double elapsed = item.duration - item.remaining;
    if (item.playing)
        elapsed += (now() - remainingChangedAt_).count() * item.playbackRate;
    // The floor first, then the ceiling: an item without duration shows 0.
    elapsed = std::max(elapsed, 0.0);
    return std::min(elapsed, item.duration);
}

void NotchView::tick(double at, Point pointer, bool visible) {
    // 1. The step; a clock that went backwards advances nothing.
    double delta = lastFrameTime_ ? at - *lastFrameTime_ : defaultFrameStep;
    if (!(delta >= 0))
        delta = 0;
    lastFrameTime_ = at;
    frameTime_ = at;

    // 2. The desktop's motion setting, read once per frame.
    const bool oldReduceMotion = reduceMotion_;
    reduceMotion_ = readReduceMotion();

    const NotchLayout before = layout();

    // 3. Hovering the compact play/pause area (never for browser audio, which has no toggle).
    bool controlHover = false;
    if (visible && !unlockStartedAt_ && media_ && !mediaIsBrowserAudio_ &&
        before.showsCompactControls())
        controlHover = before.playbackHitArea().contains(pointer);

    // 4. What the redraw test compares.
    const Rect oldFrame = before.visibleFrame();
    const double oldPlacement = std::max(0.0, motion_.mediaPlacement.position);
    const double oldHover = motion_.hover.position;
    const double oldMeter = motion_.meter.position;

    // 5. The springs.
    const NotchMotion motionBefore = motion_;
    motion_.update(expanded, before.contentHeight(), geometry_.barHeight, controlHover,
                   media_ && media_->playing, delta, reduceMotion_, presented);

    // 6. The bars move with the frame time while they have any amplitude.
    const bool barsLive = motion_.meter.position > 0 && !reduceMotion_;

    // 8. The controls follow the springs whether visible or not.
    childrenChanged_ = false;
    updateScrubber(pointer);
    updateUnlockSymbol();
    updateSymbols(controlHover && !previousControlHover_);
    previousControlHover_ = controlHover;
    updateButtons();

    // 7. Redraw only when something visible changed. Glyph animations (symbol swap, pulse,
    // press) get one more frame after they end so their final state is drawn.
    const bool glyphsAnimating = hoverIcon_.isAnimating(at) || transportPlayIcon_.isAnimating(at) ||
                                 transportBackIcon_.isAnimating(at) ||
                                 transportForwardIcon_.isAnimating(at) ||
                                 unlockIcon_.isAnimating(at);
    // Only the part that changed is drawn again: a panel changing shape repaints its old and new
    // outline, moving glyphs the panel, and bars alone only the bars.
    if (visible) {
        const Rect frame = visibleFrame();
        const bool shapeChanged = frame.x != oldFrame.x || frame.width != oldFrame.width ||
                                  frame.height != oldFrame.height ||
                                  std::max(0.0, motion_.mediaPlacement.position) != oldPlacement ||
                                  reduceMotion_ != oldReduceMotion;
        const bool glyphsChanged = motion_.hover.position != oldHover || childrenChanged_ ||
                                   glyphsAnimating || glyphsWereAnimating_;
        if (shapeChanged)
            requestRedraw(panelArea(oldFrame).united(panelArea(frame)));
        else if (glyphsChanged)
            requestRedraw(panelArea(frame));
        else if (barsLive || motion_.meter.position != oldMeter)
            requestRedraw(soundBarsArea());
    }
    glyphsWereAnimating_ = glyphsAnimating;
    animating_ = !(motion_ == motionBefore) || barsLive || glyphsAnimating ||
                 unlockStartedAt_.has_value() || isScrubbing();
}

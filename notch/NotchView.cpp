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
    needsDisplay_ = true;
    ++redrawRequests_;
    if (onNeedsDisplay)
        onNeedsDisplay();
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

void NotchView::setMedia(std::optional<MediaItem> item) {
    const bool differentMedia =
        media_.has_value() != item.has_value() ||
        (media_ && (media_->identity != item->identity || media_->bundle != item->bundle));
    if (differentMedia) {
        scrubber_.dragFraction.reset();
        pendingSeekSeconds_.reset();
        hoverFraction_.reset();
        requestRedraw();
    }
    media_ = std::move(item);
    mediaIsBrowserAudio_ = media_ && media_->isBrowserAudio();
    backControl_ = media_ ? media_->skipControl(true) : std::nullopt;
    forwardControl_ = media_ ? media_->skipControl(false) : std::nullopt;
    remainingChangedAt_ = now();
    requestRedraw();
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
    if (visible) {
        const Rect frame = visibleFrame();
        const bool unchanged = frame.x == oldFrame.x && frame.width == oldFrame.width &&
                               frame.height == oldFrame.height &&
                               std::max(0.0, motion_.mediaPlacement.position) == oldPlacement &&
                               motion_.hover.position == oldHover &&
                               motion_.meter.position == oldMeter && !barsLive &&
                               reduceMotion_ == oldReduceMotion;
        if (!unchanged || childrenChanged_ || glyphsAnimating || glyphsWereAnimating_)
            requestRedraw();
    }
    glyphsWereAnimating_ = glyphsAnimating;
}

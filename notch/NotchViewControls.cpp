// The per-frame steps that place and configure the child controls, the open panel's buttons,
// and pointer routing.
#include "notch/Easing.h"
#include "notch/NotchView.h"

#include <algorithm>
#include <charconv>

namespace {

// Edges count as inside, so a rectangle equal to the outer one is contained.
bool containsRect(const Rect& outer, const Rect& inner) {
    return inner.minX() >= outer.minX() && inner.maxX() <= outer.maxX() &&
           inner.minY() >= outer.minY() && inner.maxY() <= outer.maxY();
}

// A square of the given side centred on a rectangle.
Rect centeredSquare(const Rect& on, double side) {
    return {on.midX() - side / 2, on.midY() - side / 2, side, side};
}

// The result is not clamped: a drag that leaves the control gives negative or oversized
// coordinates. With a frame starting at x 100, a pointer at 90 becomes -10.
Point localPoint(const NotchControl& control, Point p) {
    return {p.x - control.frame().x, p.y - control.frame().y};
}

const char* boolText(bool value) {
    return value ? "true" : "false";
}

} // namespace

// ---- Scrubber ----

void NotchView::updateScrubber(Point pointer) {
    const NotchLayout layout = this->layout();
    // The null test on media_ has to come before the call through it.
    const bool active = expanded && layout.isMediaSettled() && media_ && media_->supportsSeeking();
    if (!active) {
        scrubber_.setHidden(true);
        // Dropping the drag matters because the drawing prefers dragFraction to the hover value; a
        // leftover one would bring the time bubble back when the panel reopens.
        scrubber_.dragFraction.reset();
        if (hoverFraction_) {
            hoverFraction_.reset();
            requestRedraw();
        }
        return;
    }
    scrubber_.setHidden(false);
    const Rect track = layout.progressBounds();
    const double lift = layout.contentOffset();
    // The open content is drawn shifted up by contentOffset, so the control takes the same lift to
    // stay on the visible bar. It reaches 9 points above and below the track: a track 4 points
    // high gets a target 22 points high.
    scrubber_.setFrame({track.x, track.y - lift - 9, track.width, track.height + 18});
    scrubber_.duration = media_->duration;
    scrubber_.elapsed = displayedElapsed(*media_);
    const Rect& frame = scrubber_.frame();
    if (frame.contains(pointer)) {
        double fraction = pointer.x - frame.minX();
        // A frame narrower than one point is never used as a divisor. On a 300-point frame, a
        // pointer 75 points in gives 0.25.
        if (frame.width >= 1)
            fraction /= frame.width;
        fraction = clamp01(fraction);
        // An empty optional differs from every number, so entering the track requests a redraw,
        // while a pointer at rest requests none. Only the progress row is repainted.
        if (hoverFraction_ != fraction) {
            hoverFraction_ = fraction;
            requestRedraw(progressRowArea());
        }
    } else if (hoverFraction_) {
        hoverFraction_.reset();
        requestRedraw(progressRowArea());
    }
}

// Turns a fraction of the track into a playback time for onSeek. Without media, seeking support or
// a listener the request is dropped.
void NotchView::commitScrub(double fraction) {
    if (!media_ || !media_->supportsSeeking() || !onSeek)
        return;
    // For a duration of 200, a fraction of 1 seeks to 199.95. For a duration below 0.05 the upper
    // limit becomes 0, not a negative time.
    const double duration = media_->duration;
    // Never seek onto the very end: players treat that as finished and skip ahead.
    onSeek(std::min(fraction * duration, std::max(0.0, duration - 0.05)));
}

// ---- Glyphs ----

namespace {

// Shows a symbol and reports whether the glyph changed.
bool showSymbol(AnimatedSymbolView& view, std::string_view name, bool animated) {
    const bool same = view.symbolName() && *view.symbolName() == name;
    if (same)
        return false;
    // The name is read back after the call, so a symbol the view did not take on is not reported
    // as a change.
    view.display(name, animated);
    return view.symbolName() && *view.symbolName() == name;
}

} // namespace

// Runs only while an unlock is in progress; otherwise it returns without touching the icon, so it
// does not hide the icon when the unlock ends.
void NotchView::updateUnlockSymbol() {
    if (!unlockStartedAt_)
        return;
    const NotchLayout layout = this->layout();
    // With media the icon follows the moving rectangle of the sound bars, which are not drawn
    // during an unlock, so it takes their place. Without media it stays at the fixed wave
    // position.
    const Rect target = media_ ? layout.waveFrame() : geometry_.wave();
    bool changed = false;
    if (reduceMotion_) {
        // Reduced motion skips the closed lock and shows the open one at once.
        changed |= showSymbol(unlockIcon_, "lock.open.fill", false);
    } else {
        // frameTime_ and unlockStartedAt_ must come from the same clock, since their difference
        // decides when the lock opens.
        const bool opened = frameTime_ - *unlockStartedAt_ >= unlockOpensAfter;
        // This runs on each step, but showSymbol ignores a name already shown, so the animated
        // swap from closed to open starts once.
        changed |= showSymbol(unlockIcon_, opened ? "lock.open.fill" : "lock.fill", true);
    }
    changed |= unlockIcon_.setFrame(centeredSquare(target, 22));
    // The glyphs are drawn after the panel's clip has been lifted, so nothing would cut off an
    // icon reaching past the edge. It is therefore fully hidden until its whole target lies inside
    // the panel.
    changed |= unlockIcon_.setOpacity(containsRect(layout.visibleFrame(), target) ? 1 : 0);
    // The flag is only ever raised here, so a change noted by another step in the same frame is
    // kept.
    childrenChanged_ |= changed;
}

void NotchView::updateSymbols(bool hoverBegan) {
    bool changed = false;
    if (!media_ || mediaIsBrowserAudio_) {
        // The |= operator does not short-circuit, so every setter still runs after the first one
        // has reported a change. Replacing it with || would skip the rest.
        changed |= hoverIcon_.setOpacity(0);
        changed |= transportPlayIcon_.setOpacity(0);
        changed |= transportBackIcon_.setOpacity(0);
        changed |= transportForwardIcon_.setOpacity(0);
        childrenChanged_ |= changed;
        return;
    }
    // The glyph shows what a click will do, not the current state: pause while playing. An unknown
    // state counts as not playing.
    const std::string_view playSymbol = shownPlaying().value_or(false) ? "pause.fill" : "play.fill";
    const bool animated = !reduceMotion_;
    // One snapshot of the layout: every getter below reads the same springs.
    const NotchLayout layout = this->layout();

    // The hover glyph sits where the sound bars are drawn and fades out as the panel opens.
    changed |= showSymbol(hoverIcon_, playSymbol, animated);
    changed |= hoverIcon_.setFrame(centeredSquare(layout.waveFrame(), 24));
    // The unlock icon uses the same spot, so the hover glyph gives way to it.
    const double hoverOpacity = unlockStartedAt_ ? 0 : layout.hoverGlyphOpacity();
    changed |= hoverIcon_.setOpacity(hoverOpacity);
    if (hoverBegan && !reduceMotion_) {
        // A pulse alters neither symbol, frame nor opacity, so the change has to be noted by hand.
        hoverIcon_.pulse();
        changed = true;
    }

    // The transport glyphs appear once the panel has opened, the media row has dropped and the
    // panel's bottom edge has passed below their line.
    using Slot = NotchLayout::TransportSlot;
    // This is 0 until the panel's edge is 12 points below the glyph line and reaches 1 at 30
    // points. At 21 points it is (21 - 12) / 18 = 0.5 before smoothing.
    const double below =
        clamp01((layout.visibleFrame().maxY() - layout.transportGlyphY() - 12) / 18);
    // The factors are multiplied, so any one of them at zero hides the glyphs.
    const double opacity =
        layout.openContentOpacity() * smoothstep(below) * layout.mediaContentOpacity();

    changed |= showSymbol(transportPlayIcon_, playSymbol, animated);
    changed |= transportPlayIcon_.setFrame(layout.transportGlyph(Slot::playPause));
    changed |= transportPlayIcon_.setOpacity(opacity);

    // Both frames are kept current even without a control, so a control that appears later shows
    // its glyph in the right place.
    changed |= transportBackIcon_.setFrame(layout.transportGlyph(Slot::back));
    changed |= transportForwardIcon_.setFrame(layout.transportGlyph(Slot::forward));
    changed |= transportBackIcon_.setOpacity(backControl_ ? opacity : 0);
    changed |= transportForwardIcon_.setOpacity(forwardControl_ ? opacity : 0);
    if (backControl_)
        changed |= showSymbol(transportBackIcon_, backControl_->symbol, animated);
    if (forwardControl_)
        changed |= showSymbol(transportForwardIcon_, forwardControl_->symbol, animated);
    childrenChanged_ |= changed;
}

// ---- Buttons ----

void NotchView::layoutCompactButtons() {
    // The centre button starts 7 points left of the artwork and ends exactly where the wave's hit
    // area begins. With the artwork at 60 and the hit area at 300, it starts at 53 and is 247
    // wide.
    const Rect artwork = geometry_.artwork();
    const Rect hitArea = geometry_.waveHitArea();
    centerButton_.setFrame(
        {artwork.minX() - 7, 0, hitArea.minX() - artwork.minX() + 7, geometry_.barHeight});
    centerButton_.setAccessibilityLabel(expanded ? "Collapse notch" : "Expand notch");
    artworkButton_.setHidden(!media_);
    const std::optional<bool> playing = shownPlaying();
    playbackButton_.setAccessibilityLabel(!playing   ? "Show activities"
                                          : *playing ? "Pause playback"
                                                     : "Resume playback");
    // From here on, the inputs used above are remembered for the comparison in updateButtons. A
    // label that depends on a new input needs that input stored here and compared there, or it
    // goes stale.
    compactLayoutNeedsUpdate_ = false;
    previousExpanded_ = expanded;
    previousPlaying_ = playing;
    previousMediaPresence_ = media_.has_value();
    previousActivityPresence_ = !activities.empty();
}

// Joins the state that decides which row buttons exist into one string, which updateButtons
// compares with the previous one. The returned reference points at signature_, so the next call
// overwrites it.
const std::string& NotchView::buildSignature(bool ready) {
    // Built into a kept buffer: once its capacity has grown, a tick allocates nothing.
    std::string& s = signature_;
    s.clear();
    // Each field ends in a bar even when empty, so values cannot slide into a neighbour's place. A
    // ready, empty panel on page 0 gives "true|0||false|false||||".
    const auto field = [&s](std::string_view text) { s.append(text).push_back('|'); };
    field(boolText(ready));
    char digits[16];
    const auto written = std::to_chars(digits, digits + sizeof digits, page);
    // to_chars writes no terminating zero, so the length comes from the pointer it returns.
    field(std::string_view(digits, static_cast<size_t>(written.ptr - digits)));
    field(media_ ? std::string_view(media_->identity) : std::string_view());
    field(boolText(shownPlaying().value_or(false)));
    field(boolText(media_ && media_->canControl));
    field(alert ? std::string_view(alert->title) : std::string_view());
    field(backControl_ ? std::string_view(backControl_->symbol) : std::string_view());
    field(forwardControl_ ? std::string_view(forwardControl_->symbol) : std::string_view());
    const platform::WallTime time = now();
    // A negative page starts at the end of the list and adds no rows, instead of turning into a
    // huge index. Page 1 of three activities starts at index 2 and covers just that one.
    const size_t first = page >= 0 ? static_cast<size_t>(page) * 2 : activities.size();
    for (size_t i = first; i < std::min(first + 2, activities.size()); ++i) {
        const LiveActivity& activity = activities[i];
        if (i > first)
            s.push_back(',');
        // The finished and paused states are recorded, but not the remaining time: a running
        // countdown would otherwise rebuild the buttons all the time and cancel presses.
        s.append(activity.id)
            .append(":")
            .append(boolText(activity.finished(time)))
            .append(":")
            .append(boolText(!activity.deadline));
    }
    return s;
}

void NotchView::updateButtons() {
    const std::optional<bool> playing = shownPlaying();
    if (compactLayoutNeedsUpdate_ || previousExpanded_ != expanded || previousPlaying_ != playing ||
        previousMediaPresence_ != media_.has_value() ||
        previousActivityPresence_ != !activities.empty())
        layoutCompactButtons();

    const NotchLayout layout = this->layout();
    // With activities but no media the button stays available, because routePlaybackClick then
    // expands the panel.
    playbackButton_.setHidden(unlockStartedAt_ || mediaIsBrowserAudio_ ||
                              (!media_ && activities.empty()) ||
                              (media_ && !layout.showsCompactControls()));
    playbackButton_.setFrame(layout.playbackHitArea());

    if (media_) {
        artworkButton_.setFrame(layout.artworkFrame());
        // This condition must match the one in routeArtworkClick, or the spoken label would
        // promise a different action from the click.
        if (expanded && layout.isMediaSettled())
            artworkButton_.setAccessibilityLabel("Open ", media_->title, " in the player");
        else
            artworkButton_.setAccessibilityLabel("Expand notch");
    }

    const bool ready = expanded && layout.isOpenAndSettled();
    const std::string& signature = buildSignature(ready);
    // An unchanged signature leaves the existing buttons alone, including one that is being
    // pressed.
    if (signature == layoutKey_)
        return;
    layoutKey_ = signature;
    rebuildRowButtons(ready);
}

// Buttons added later lie on top, since hitTest searches the list backwards. The button is
// returned so that the caller can set extras such as a tooltip.
std::shared_ptr<NotchButton> NotchView::addRowButton(std::string label, const Rect& frame,
                                                     std::function<void()> action) {
    auto button = std::make_shared<NotchButton>(std::move(label), std::move(action));
    button->setFrame(frame);
    rowButtons_.push_back(button);
    return button;
}

// The button only takes the click; the glyph is a separate view, so the press animation is started
// on it here. Reduced motion skips the animation but still sends the command.
void NotchView::pressTransport(AnimatedSymbolView& icon, PlaybackCommand command) {
    if (!reduceMotion_) {
        icon.springPress();
        requestRedraw();
    }
    if (onPlayback)
        onPlayback(command);
}

void NotchView::rebuildRowButtons(bool ready) {
    // A button being pressed goes with its row: its click is cancelled.
    if (trackedRowButton_) {
        // tracked_ is a plain pointer into a row button, so it must be cleared before the list
        // releases that button. A press on a fixed control, such as a scrubber drag, survives the
        // rebuild.
        tracked_ = nullptr;
        trackedRowButton_.reset();
    }
    rowButtons_.clear();
    if (!ready)
        return;

    const NotchLayout layout = this->layout();
    if (media_) {
        using Slot = NotchLayout::TransportSlot;
        // The callback is tested at click time, so it may be set or replaced after the buttons are
        // built.
        const auto openPlayer = [this] {
            if (onOpenPlayer)
                onOpenPlayer();
        };
        auto title = addRowButton("Open " + media_->title + " in the player", layout.titleButton(),
                                  openPlayer);
        title->toolTip = media_->title;
        addRowButton("Open player", layout.transportButton(Slot::openPlayer), openPlayer);
        if (backControl_)
            addRowButton(backControl_->label, layout.transportButton(Slot::back),
                         [this] { pressTransport(transportBackIcon_, PlaybackCommand::back); });
        if (forwardControl_)
            addRowButton(forwardControl_->label, layout.transportButton(Slot::forward), [this] {
                pressTransport(transportForwardIcon_, PlaybackCommand::forward);
            });
        // Browser audio gets no play button, just as updateSymbols hides its glyph.
        if (!mediaIsBrowserAudio_)
            addRowButton(shownPlaying().value_or(false) ? "Pause playback" : "Resume playback",
                         layout.transportButton(Slot::playPause),
                         [this] { pressTransport(transportPlayIcon_, PlaybackCommand::toggle); });
        addRowButton("Sound controls", layout.transportButton(Slot::soundControls), [this] {
            if (onShowSoundMenu)
                onShowSoundMenu();
        });
    }

    const platform::WallTime time = now();
    for (int row = 0; row < layout.activityRowsShown(); ++row) {
        // Two activities fill a page, so page 1, row 0 is index 2. There is no range check here:
        // the layout's row count must fit what is left on the page.
        const LiveActivity& activity = activities[static_cast<size_t>(page * 2 + row)];
        const double y = layout.activityRowY(row);
        if (activity.isTimer() && !activity.finished(time)) {
            const bool paused = !activity.deadline;
            // A timer without a deadline is paused. The action captures a copy of the id, not the
            // activity reference, because the list may have changed by the time of the click.
            addRowButton((paused ? "Resume " : "Pause ") + activity.title,
                         NotchLayout::timerButton(y), [this, id = activity.id] {
                             if (onTimerToggle)
                                 onTimerToggle(id);
                         });
        }
        addRowButton("Dismiss " + activity.title, NotchLayout::dismissButton(y),
                     [this, id = activity.id] {
                         if (onDismiss)
                             onDismiss(id);
                     });
    }

    // Two activities fit on a page, so the third is the first to need paging. drawExpanded uses
    // the same limit for the arrows.
    if (activities.size() >= 3) {
        addRowButton("Previous activities", layout.previousPageButton(), [this] {
            if (onPage)
                onPage(-1);
        });
        addRowButton("Next activities", layout.nextPageButton(), [this] {
            if (onPage)
                onPage(1);
        });
    }
}

void NotchView::routeArtworkClick() {
    // Once the media row has settled, a missing onOpenPlayer makes the click do nothing; it does
    // not fall back to expanding.
    if (expanded && layout().isMediaSettled()) {
        if (onOpenPlayer)
            onOpenPlayer();
    } else if (onExpand) {
        onExpand();
    }
}

void NotchView::routePlaybackClick() {
    if (media_) {
        if (onPlayback)
            onPlayback(PlaybackCommand::toggle);
    } else if (onExpand) {
        onExpand();
    }
}

// ---- Children and pointer routing ----

std::vector<NotchControl*> NotchView::children() {
    // Listed from back to front, with the row buttons last. hitTest walks the exact reverse, so
    // both orders must change together. The row pointers hold only until the next rebuild.
    std::vector<NotchControl*> all{
        &hoverIcon_,  &transportPlayIcon_, &transportBackIcon_, &transportForwardIcon_,
        &unlockIcon_, &centerButton_,      &artworkButton_,     &playbackButton_,
        &scrubber_};
    for (const auto& button : rowButtons_)
        all.push_back(button.get());
    return all;
}

std::vector<NotchControl*> NotchView::accessibilityChildren() {
    std::vector<NotchControl*> elements;
    for (NotchControl* child : children())
        if (child->isAccessibilityElement())
            elements.push_back(child);
    return elements;
}

NotchControl* NotchView::hitTest(Point p) {
    // The topmost control wins. Among the fixed ones the artwork must come before the centre
    // button, whose frame also spans the artwork.
    for (auto it = rowButtons_.rbegin(); it != rowButtons_.rend(); ++it)
        if ((*it)->hitTest(p))
            return it->get();
    NotchControl* fixed[] = {&scrubber_,          &playbackButton_,    &artworkButton_,
                             &centerButton_,      &unlockIcon_,        &transportForwardIcon_,
                             &transportBackIcon_, &transportPlayIcon_, &hoverIcon_};
    for (NotchControl* control : fixed)
        if (control->hitTest(p))
            return control;
    return nullptr;
}

void NotchView::mouseDown(Point p) {
    // The control hit here receives the later drags and the release, even when the pointer has
    // left it.
    tracked_ = hitTest(p);
    trackedRowButton_.reset();
    // Row buttons can be rebuilt during a press, so the matching one is also held by shared
    // ownership. For a fixed control this stays empty.
    for (const auto& button : rowButtons_)
        if (button.get() == tracked_)
            trackedRowButton_ = button;
    if (tracked_)
        tracked_->mouseDown(localPoint(*tracked_, p));
}

void NotchView::mouseDragged(Point p) {
    if (tracked_)
        tracked_->mouseDragged(localPoint(*tracked_, p));
}

void NotchView::mouseUp(Point p) {
    NotchControl* control = tracked_;
    // Keeps a row button alive while its action runs, even if the action rebuilds the rows.
    const std::shared_ptr<NotchButton> keepAlive = std::move(trackedRowButton_);
    // The tracking state is cleared before the action runs, so an action that rebuilds the rows
    // finds no press to cancel. If a rebuild has already cancelled the press, the release does
    // nothing.
    tracked_ = nullptr;
    trackedRowButton_.reset();
    if (control)
        control->mouseUp(localPoint(*control, p));
}

PointerCursor NotchView::cursorAt(Point p) {
    // The cursor follows whatever lies under the pointer, not the control being dragged.
    NotchControl* control = hitTest(p);
    return control ? control->cursor() : PointerCursor::arrow;
}

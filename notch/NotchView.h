#pragma once

#include "activities/LiveActivity.h"
#include "model/MediaItem.h"
#include "model/PlaybackCommand.h"
#include "notch/AnimatedSymbolView.h"
#include "notch/MediaScrubView.h"
#include "notch/NotchAlert.h"
#include "notch/NotchButton.h"
#include "notch/NotchGeometry.h"
#include "notch/NotchLayout.h"
#include "notch/NotchMotion.h"
#include "notch/Rect.h"
#include "platform/Canvas.h"
#include "platform/Image.h"
#include "platform/Path.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The one view of the notch panel: what it shows (media, activities, an alert), the flags the
// controller sets, the springs that follow them, the child controls laid over the drawing, and
// the draw pass. Toolkit-free: the host calls tick() once per display frame, draw() when
// needsDisplay() is set, and forwards pointer events in view coordinates.
//
// Coordinates: the view is 492 × 448 points with its bounds origin at (−32, 0): x runs from −32
// to 460 with the notch's centre line at 214, y = 0 is the top of the screen and grows downward.
//
// Main thread only. The controls' actions capture the view, which owns them, so an action can
// never outlive it.
class NotchView {
public:
    static constexpr double frameWidth = NotchGeometry::canvasWidth;
    static constexpr double frameHeight = NotchGeometry::height;
    static constexpr Point boundsOrigin{-NotchGeometry::horizontalPadding, 0};
    // Frames advance by this much when there is no previous frame to measure from.
    static constexpr double defaultFrameStep = 1.0 / 60;
    // How long the unlock padlock stays.
    static constexpr double unlockDuration = 1.6;
    // When the closed padlock opens.
    static constexpr double unlockOpensAfter = 0.28;

    NotchView();
    ~NotchView();
    NotchView(const NotchView&) = delete;
    NotchView& operator=(const NotchView&) = delete;

    // ---- Inputs written by the controller ----

    const NotchGeometry& geometry() const { return geometry_; }
    // Stores the geometry and lays everything out again.
    void setGeometry(const NotchGeometry& geometry);

    const std::optional<MediaItem>& media() const { return media_; }
    // Hands over a new report. A different piece of media (presence, identity or player changed)
    // drops any scrub, pending seek and hover position of the previous one.
    void setMedia(std::optional<MediaItem> item);

    // Plain inputs: writing them has no side effect; the next tick picks them up.
    std::vector<LiveActivity> activities; // in display order
    std::optional<NotchAlert> alert;
    bool expanded = false;
    bool presented = false;
    std::optional<bool> optimisticPlaying; // the play state to show instead of the item's
    int page = 0;                          // activities 2 × page and 2 × page + 1 are listed

    // A seek the user asked for, shown instead of the reported position. Setting it redraws.
    const std::optional<double>& pendingSeekSeconds() const { return pendingSeekSeconds_; }
    void setPendingSeekSeconds(std::optional<double> seconds);

    // ---- What the user does (all optional) ----
    std::function<void()> onExpand;
    std::function<void(PlaybackCommand)> onPlayback;
    std::function<void(double seconds)> onSeek;
    std::function<void()> onOpenPlayer;
    std::function<void()> onShowSoundMenu;
    std::function<void(const std::string& activityID)> onTimerToggle;
    std::function<void(const std::string& activityID)> onDismiss;
    std::function<void(int step)> onPage;

    // ---- Host hooks ----
    // Called whenever the view asks to be drawn again (needsDisplay() becomes or stays true),
    // with the area to paint again in view coordinates.
    std::function<void(const Rect& area)> onNeedsDisplay;
    // The icon of a player application, null when there is none. The only source of player
    // icons: without it the panel shows none. Called while drawing, so it must answer from
    // what the host already has, never by listing processes.
    std::function<platform::ImageRef(const std::string& bundle)> iconProvider;

    // ---- Operations ----
    void resetPresentation();
    // The next tick advances by the default step instead of the time since the last one.
    void resetFrameClock() { lastFrameTime_.reset(); }
    // Rebuilds the open panel's buttons and re-lays the compact ones on the next tick.
    void invalidateLayout();
    void showUnlock(double at);
    void clearUnlock();
    void expireUnlock(double at);
    // One display frame: `at` is the frame's time on the media clock, `pointer` in view
    // coordinates, `visible` whether the panel is on screen.
    void tick(double at, Point pointer, bool visible);

    // The playback position the panel shows for the item, in seconds.
    double displayedElapsed(const MediaItem& item) const;
    bool isShowingUnlock() const { return unlockStartedAt_.has_value(); }
    bool isScrubbing() const { return scrubber_.dragFraction.has_value(); }

    // ---- Layout (pure functions of the state) ----
    NotchLayout layout() const;
    double mediaRowY() const { return layout().mediaRowY(); }
    double headerMidY() const { return layout().headerMidY(); }
    Rect progressBounds() const { return layout().progressBounds(); }
    double transportY() const { return layout().transportY(); }
    Point soundMenuAnchor() const { return layout().soundMenuAnchor(); }
    double contentHeight() const { return layout().contentHeight(); }
    Rect visibleFrame() const { return layout().visibleFrame(); }
    Rect mediaFrame(const Rect& from, const Rect& to) const {
        return layout().mediaFrame(from, to);
    }
    Rect playbackHitArea() const { return layout().playbackHitArea(); }
    bool isPresenting() const { return layout().isPresenting(); }
    bool isAboveCompactHeight() const { return layout().isAboveCompactHeight(); }

    // ---- State read by the host and tests ----
    const NotchMotion& motion() const { return motion_; }
    double frameTime() const { return frameTime_; }
    bool reduceMotion() const { return reduceMotion_; }
    std::optional<double> unlockStartedAt() const { return unlockStartedAt_; }
    std::optional<double> hoverFraction() const { return hoverFraction_; }
    const std::string& layoutKey() const { return layoutKey_; }
    // The play state the panel shows: the optimistic one, else the item's, else none.
    std::optional<bool> shownPlaying() const;

    // ---- Child controls, bottom to top ----
    AnimatedSymbolView& hoverIcon() { return hoverIcon_; }
    AnimatedSymbolView& transportPlayIcon() { return transportPlayIcon_; }
    AnimatedSymbolView& transportBackIcon() { return transportBackIcon_; }
    AnimatedSymbolView& transportForwardIcon() { return transportForwardIcon_; }
    AnimatedSymbolView& unlockIcon() { return unlockIcon_; }
    NotchButton& centerButton() { return centerButton_; }
    NotchButton& artworkButton() { return artworkButton_; }
    NotchButton& playbackButton() { return playbackButton_; }
    MediaScrubView& scrubber() { return scrubber_; }
    const std::vector<std::shared_ptr<NotchButton>>& rowButtons() const { return rowButtons_; }
    // Every child in order, later ones above earlier ones.
    std::vector<NotchControl*> children();
    // The children assistive technology lists now (buttons and the slider that are not
    // hidden), bottom to top.
    std::vector<NotchControl*> accessibilityChildren();

    // ---- Pointer input, in view coordinates ----
    // The topmost child that takes a click at p, or none.
    NotchControl* hitTest(Point p);
    void mouseDown(Point p);
    void mouseDragged(Point p);
    void mouseUp(Point p);
    PointerCursor cursorAt(Point p);

    // ---- Drawing ----
    // Whether the view asked to be drawn since the host last drew it.
    bool needsDisplay() const { return needsDisplay_; }
    // What changed since the host last drew the view, in view coordinates: the host repaints
    // only this. Empty when nothing changed.
    const Rect& damage() const { return damage_; }
    // Whether the last tick moved anything: a spring, the sound bars, a glyph, the padlock or
    // a drag. When it did not, frames change nothing until an input does.
    bool isAnimating() const { return animating_; }
    // Seconds until a clock text on show (a countdown, the elapsed and remaining time, a
    // progress item's time) next changes; none when no such text shows. The host redraws them
    // with redrawClockTexts() then, so a resting panel wakes once per second, not per frame.
    std::optional<double> secondsUntilClockTextsChange() const;
    void redrawClockTexts();
    // How many times the view asked to be drawn; a resting panel adds none.
    std::uint64_t redrawRequests() const { return redrawRequests_; }
    // Paints the panel into `dirty` (view coordinates). The canvas's origin is the view's
    // top-left corner (view x = −32); the pass clears needsDisplay().
    void draw(platform::Canvas& canvas, const Rect& dirty);
    void draw(platform::Canvas& canvas) {
        draw(canvas, {boundsOrigin.x, 0, frameWidth, frameHeight});
    }
    // The panel outline for a rectangle: a body with rounded bottom corners and flared
    // shoulders along the top edge. Kept until the rectangle or the openness changes.
    const platform::Path& panelPath(const Rect& rect);
    // How far the shoulders flare: 12 points compact, 18 open, none while hidden.
    static double shoulderSize(double openness, double presence);
    // The bottom corner radius: 13 compact, 26 open, limited by the height left under the
    // shoulders.
    static double bottomCornerRadius(double openness, double height, double shoulder);
    // A player application's icon, cached once found. A miss is asked again at most once a
    // second, since the application may start or get an icon later.
    platform::ImageRef playerIcon(const std::string& bundle);
    static constexpr double playerIconRetryInterval = 1.0;

private:
    struct CachedPanelPath {
        Rect rect;
        double openness = 0;
        platform::Path path;
    };

    // The whole view, or only `area` (view coordinates).
    void requestRedraw();
    void requestRedraw(const Rect& area);
    // What a change of the panel's shape repaints: the panel with its shoulders and shadow.
    static Rect panelArea(const Rect& frame);
    // The sound bars where they are now, with their hover disc.
    Rect soundBarsArea() const;
    // The clock texts: the countdown beside the notch, the open media row's times and track,
    // the listed activities.
    Rect compactStatusArea() const;
    Rect progressRowArea() const;
    Rect activityRowsArea() const;
    bool readReduceMotion() const;
    platform::WallTime now() const;

    // Per-frame steps of the controls.
    void updateScrubber(Point pointer);
    void updateUnlockSymbol();
    void updateSymbols(bool hoverBegan);
    void updateButtons();
    void layoutCompactButtons();
    const std::string& buildSignature(bool ready);
    void rebuildRowButtons(bool ready);
    std::shared_ptr<NotchButton> addRowButton(std::string label, const Rect& frame,
                                              std::function<void()> action);
    void pressTransport(AnimatedSymbolView& icon, PlaybackCommand command);
    void commitScrub(double fraction);
    void routeArtworkClick();
    void routePlaybackClick();

    // Draw pass pieces.
    void drawInsetShadow(platform::Canvas& canvas, const platform::Path& path, double opacity);
    void drawCompactStatus(platform::Canvas& canvas);
    void drawArtwork(platform::Canvas& canvas, const platform::ImageRef& image, const Rect& rect,
                     double cornerRadius);
    void drawSoundBars(platform::Canvas& canvas, const Rect& wave);
    void drawExpanded(platform::Canvas& canvas, double alpha);
    void drawAlertBlock(platform::Canvas& canvas, double alpha);
    void drawMediaSection(platform::Canvas& canvas, const NotchLayout& layout);
    void drawActivityRows(platform::Canvas& canvas, const NotchLayout& layout, double alpha);
    void drawChildren(platform::Canvas& canvas);
    static void progress(platform::Canvas& canvas, const Rect& rect, double ratio, double alpha);

    NotchGeometry geometry_;
    std::optional<MediaItem> media_;
    // Derived from the item once per hand-over: the frame loop reads them every tick.
    bool mediaIsBrowserAudio_ = false;
    std::optional<SkipControl> backControl_;
    std::optional<SkipControl> forwardControl_;
    std::optional<double> pendingSeekSeconds_;

    std::optional<double> unlockStartedAt_;
    NotchMotion motion_;
    std::optional<double> lastFrameTime_;
    double frameTime_ = 0;
    bool reduceMotion_ = false;
    bool compactLayoutNeedsUpdate_ = true;
    std::optional<bool> previousExpanded_;
    bool previousControlHover_ = false;
    std::optional<bool> previousPlaying_;
    bool previousMediaPresence_ = false;
    bool previousActivityPresence_ = false;
    std::map<std::string, platform::ImageRef, std::less<>> playerIcons_;
    // When a player's icon was last asked for in vain (media clock): a missing icon is asked
    // for again at most once a second, not on every frame.
    std::map<std::string, double, std::less<>> playerIconMisses_;
    std::optional<CachedPanelPath> cachedPanelPath_;
    platform::WallTime remainingChangedAt_;
    std::string layoutKey_;
    std::string signature_; // scratch for the per-tick signature, reused to avoid allocation
    std::optional<double> hoverFraction_;

    AnimatedSymbolView hoverIcon_;
    AnimatedSymbolView transportPlayIcon_;
    AnimatedSymbolView transportBackIcon_;
    AnimatedSymbolView transportForwardIcon_;
    AnimatedSymbolView unlockIcon_;
    NotchButton centerButton_;
    NotchButton artworkButton_;
    NotchButton playbackButton_;
    MediaScrubView scrubber_;
    std::vector<std::shared_ptr<NotchButton>> rowButtons_;

    // Pointer tracking: the control that took the mouse down gets the drags and the release.
    NotchControl* tracked_ = nullptr;
    std::shared_ptr<NotchButton> trackedRowButton_;

    // Redraw bookkeeping.
    bool needsDisplay_ = false;
    Rect damage_;
    bool animating_ = false;
    std::uint64_t redrawRequests_ = 0;
    bool childrenChanged_ = false; // a glyph view moved, faded or swapped during this tick
    bool glyphsWereAnimating_ = false;
};

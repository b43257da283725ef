#pragma once

#include "notch/NotchGeometry.h"
#include "notch/NotchMotion.h"
#include "notch/Rect.h"

// The part of the notch view's state that positions things, and the layout read from it. Every
// getter is a pure function of these fields, so the view can keep one of these or build one per
// call; nothing here changes state. The drawing, the controls and hit testing all place things
// through these getters, so what is drawn is where it reacts.
struct NotchLayout {
    // The buttons of the transport row, left to right.
    enum class TransportSlot { openPlayer, back, playPause, forward, soundControls };

    // Past this media placement the media row has settled into the open panel: its scrubber,
    // buttons and "open in the player" click are live.
    static constexpr double settledPlacement = 0.92;
    // From this media placement on, the compact play/pause control beside the notch is gone.
    static constexpr double compactControlsPlacement = 0.6;
    // How far above its place the open content starts while the media row drops in.
    static constexpr double contentRise = 26;
    // Distance between the tops of two activity rows.
    static constexpr double activityRowStep = 46;

    NotchGeometry geometry;
    NotchMotion motion;
    bool hasMedia = false;
    bool hasAlert = false;
    int activityCount = 0;
    int page = 0; // activities 2 × page and 2 × page + 1 are listed

    // Top of the media section. An alert sits between the bar and the media section.
    double mediaRowY() const;
    // Centre line of the expanded media header (artwork and titles).
    double headerMidY() const { return mediaRowY() + 36; }
    // The progress track, centred in the expanded width.
    Rect progressBounds() const { return {65, mediaRowY() + 93, 298, 5}; }
    // Centre line of the transport buttons.
    double transportY() const { return mediaRowY() + 133; }
    // Where the sound-output menu pops up.
    Point soundMenuAnchor() const {
        return {transportX(TransportSlot::soundControls), transportY() + 21};
    }
    // Height of the expanded panel for the current content: the height spring's target.
    double contentHeight() const;
    // The black panel for the current spring positions; overshoot widens it. Also the part of
    // the panel window that takes the pointer.
    Rect visibleFrame() const;
    // A media element between its place beside the notch (from) and in the open panel (to),
    // drawn in toward the notch as the panel hides.
    Rect mediaFrame(const Rect& from, const Rect& to) const;
    // What counts as hovering the play/pause control.
    Rect playbackHitArea() const;
    bool isPresenting() const { return motion.presence.position > 0.005; }
    bool isAboveCompactHeight() const { return motion.height.position > geometry.barHeight + 0.75; }

    // ---- The media row moving between the bar and the open panel ----
    bool isMediaSettled() const { return motion.mediaPlacement.position > settledPlacement; }
    // Settled, and the panel has grown to (nearly) the height its content asks for.
    bool isOpenAndSettled() const;
    bool showsCompactControls() const {
        return motion.mediaPlacement.position < compactControlsPlacement;
    }
    // How far above its resting place the open content is drawn now.
    double contentOffset() const;
    // Opacity of the open panel's content as the panel opens.
    double openContentOpacity() const;
    // Opacity of the media text and transport as the media row drops into place.
    double mediaContentOpacity() const;
    // Opacity of the play/pause glyph over the sound bars while hovered; it fades as the media
    // row leaves the bar.
    double hoverGlyphOpacity() const;
    // The cover in the open panel, and the cover for the current placement.
    Rect openArtwork() const { return {20, headerMidY() - 32, 64, 64}; }
    Rect artworkFrame() const { return mediaFrame(geometry.artwork(), openArtwork()); }
    // The sound bars in the open panel, and the bars for the current placement.
    Rect openWave() const { return {370, headerMidY() - 12.5, 25, 25}; }
    Rect waveFrame() const { return mediaFrame(geometry.wave(), openWave()); }
    // The title and subtitle as one button.
    Rect titleButton() const { return {97, headerMidY() - 23.5, 261, 47}; }

    // ---- Transport row ----
    double transportX(TransportSlot slot) const;
    // The button at rest in the open panel.
    Rect transportButton(TransportSlot slot) const;
    // The glyph, riding with the open content as it drops in.
    Rect transportGlyph(TransportSlot slot) const;
    // The line the transport glyphs are on now.
    double transportGlyphY() const { return transportY() - contentOffset(); }

    // ---- Activity rows and the pager ----
    // How many activities the current page lists (0 to 2).
    int activityRowsShown() const;
    // Top of the index-th row listed on this page.
    double activityRowY(int index) const;
    // Top of what follows the listed rows: the empty-state message or the pager.
    double belowRowsY() const { return activityRowY(activityRowsShown()); }
    // A row's pause/resume and dismiss buttons, for the row's top.
    static Rect timerButton(double rowY) { return {338, rowY + 6, 34, 30}; }
    static Rect dismissButton(double rowY) { return {373, rowY + 6, 32, 30}; }
    Rect previousPageButton() const { return {17, belowRowsY() + 1, 35, 24}; }
    Rect nextPageButton() const { return {376, belowRowsY() + 1, 35, 24}; }

    friend bool operator==(const NotchLayout&, const NotchLayout&) = default;
};

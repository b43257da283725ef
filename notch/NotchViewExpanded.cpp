// The open panel's content: alert block, media section, activity rows, empty state and pager.
#include "activities/ClockString.h"
#include "notch/Easing.h"
#include "notch/NotchView.h"

#include <algorithm>
#include <string>

namespace {

using platform::Color;
using platform::Font;
using platform::FontWeight;
using platform::Path;
using platform::TextAlignment;
using platform::TextStyle;

// Greys of the open panel; their opacity is replaced when used, never multiplied.
constexpr Color muted = Color::grey(0.68);
constexpr Color card = Color::grey(0.085);
constexpr Color stroke = Color::grey(1.0);

// Fixed-width digits are requested for times and the pager, so the text does not shift as its
// numbers change.
TextStyle text(double size, FontWeight weight, Color color,
               TextAlignment alignment = TextAlignment::left, bool monospacedDigits = false) {
    return {Font{size, weight, monospacedDigits}, color, alignment};
}

// The minus sign, not a hyphen, in front of a remaining time.
constexpr std::string_view minusSign = "\u2212";

} // namespace

// Draws a faint track and a bright filled part over it. The ratio is limited to 0 to 1: on a width
// of 200, a ratio of 1.3 fills 200, and 0 draws no filled capsule at all.
void NotchView::progress(platform::Canvas& canvas, const Rect& rect, double ratio, double alpha) {
    canvas.fill(Path::capsule(rect), stroke.withAlpha(0.13 * alpha));
    const double filled = rect.width * clamp01(ratio);
    if (filled > 0)
        canvas.fill(Path::capsule({rect.x, rect.y, filled, rect.height}), Color::white(alpha));
}

// Expects the canvas to be shifted by contentOffset already, so positions here are those of the
// settled panel. The media section gets no alpha because it works out its own opacity from the
// layout.
void NotchView::drawExpanded(platform::Canvas& canvas, double alpha) {
    const NotchLayout layout = this->layout();
    drawAlertBlock(canvas, alpha);
    if (media_)
        drawMediaSection(canvas, layout);
    drawActivityRows(canvas, layout, alpha);

    const double y = layout.belowRowsY();
    const double center = geometry_.center;
    // The hint needs all three to be missing: media, visible rows and an alert.
    if (!media_ && layout.activityRowsShown() == 0 && !alert) {
        canvas.drawText("Nothing active", {20, y + 4, 388, 21},
                        text(15, FontWeight::semibold, Color::white(alpha), TextAlignment::center));
        canvas.drawText(
            "Play something, or right-click to start a timer.", {20, y + 25, 388, 18},
            text(11, FontWeight::regular, muted.withAlpha(alpha), TextAlignment::center));
    }

    if (activities.size() >= 3) {
        const platform::SymbolStyle left{"chevron.left", 9, {muted}};
        const platform::SymbolStyle right{"chevron.right", 9, {muted}};
        canvas.drawSymbol(left, {35, y + 13}, alpha);
        canvas.drawSymbol(right, {393, y + 13}, alpha);
        // The page is counted from 0 and shown from 1. The page total rounds up: five activities
        // give (5 + 1) / 2 = 3, so the first page reads "1 / 3". Widening to long long first keeps
        // the + 1 from overflowing.
        const std::string pager = std::to_string(static_cast<long long>(page) + 1) + " / " +
                                  std::to_string((activities.size() + 1) / 2);
        canvas.drawText(
            pager, {center - 61, y + 6, 122, 15},
            text(10, FontWeight::medium, muted.withAlpha(alpha), TextAlignment::center, true));
    }
}

void NotchView::drawAlertBlock(platform::Canvas& canvas, double alpha) {
    if (!alert)
        return;
    const double y = geometry_.barHeight + 14;
    // An alert with a symbol becomes a card with text on the left; one without a symbol is plain
    // centred text with no card.
    if (alert->symbol) {
        canvas.fill(Path::roundedRect({17, y, 394, 37}, 9), card.withAlpha(alpha));
        canvas.drawSymbol({*alert->symbol, 13, {Color::white()}}, {36, y + 18}, alpha);
        canvas.drawText(alert->title, {53, y + 4, 341, 17},
                        text(12, FontWeight::semibold, Color::white(alpha)));
        canvas.drawText(alert->detail, {53, y + 20, 341, 15},
                        text(10, FontWeight::regular, muted.withAlpha(alpha)));
    } else {
        canvas.drawText(alert->title, {17, y + 1, 394, 23},
                        text(16, FontWeight::semibold, Color::white(alpha), TextAlignment::center));
        canvas.drawText(
            alert->detail, {17, y + 24, 394, 15},
            text(10, FontWeight::regular, muted.withAlpha(alpha), TextAlignment::center));
    }
}

void NotchView::drawMediaSection(platform::Canvas& canvas, const NotchLayout& layout) {
    // The caller must have checked media_, because it is dereferenced here without a test.
    const MediaItem& item = *media_;
    // Media text shows only once the media row has nearly dropped into place.
    const double m = layout.mediaContentOpacity() * layout.openContentOpacity();
    const double y = layout.mediaRowY();
    const double headerMid = layout.headerMidY();

    // The title box ends 1.5 points below the header's middle, exactly where the subtitle box
    // starts, so moving one means moving the other.
    canvas.drawText(item.title, {100, headerMid - 18.5, 255, 20},
                    text(15, FontWeight::semibold, Color::white(m)));
    canvas.drawText(item.subtitle, {100, headerMid + 1.5, 255, 17},
                    text(12.5, FontWeight::medium, muted.withAlpha(m)));

    // The duration is a divisor below, so an item without a positive one gets no times, bar or
    // bubble.
    if (item.duration > 0) {
        const double elapsed = displayedElapsed(item);
        const Rect track = layout.progressBounds();
        const TextStyle timeStyle =
            text(10, FontWeight::medium, muted.withAlpha(m), TextAlignment::left, true);
        canvas.drawText(clockString(elapsed), {20, y + 88, 43, 15}, timeStyle);
        progress(canvas, track, elapsed / item.duration, m);

        // A drag takes precedence over hovering, so the bubble follows the scrubber's own value
        // until the drag ends.
        const std::optional<double> pointerFraction =
            scrubber_.dragFraction ? scrubber_.dragFraction : hoverFraction_;
        if (pointerFraction) {
            // The knob stays on the playing position; the bubble shows the time under the
            // pointer (while dragging, both follow the drag).
            const double knobX = track.minX() + track.width * elapsed / item.duration;
            canvas.fill(Path::ellipse({knobX - 4.5, track.midY() - 4.5, 9, 9}), Color::white(m));
            // The bubble is 48 wide, so its centre stays 24 points inside each end of the track.
            // On a track from 70 to 350, a fraction of 0 puts the centre at 94, yet the text still
            // shows time zero. The track must be at least 48 wide, since std::clamp needs its
            // lower limit not to exceed the upper.
            const double bubbleX = std::clamp(track.minX() + track.width * *pointerFraction,
                                              track.minX() + 24, track.maxX() - 24);
            const Rect bubble{bubbleX - 24, track.minY() - 23, 48, 18};
            canvas.fill(Path::roundedRect(bubble, 6), Color::grey(0.18, m));
            canvas.drawText(
                clockString(item.duration * *pointerFraction),
                {bubble.x, bubble.y + 2, bubble.width, bubble.height},
                text(10, FontWeight::medium, Color::white(m), TextAlignment::center, true));
        }

        std::string remaining(minusSign);
        // An elapsed time past the duration shows zero remaining, not a negative time.
        remaining += clockString(std::max(0.0, item.duration - elapsed));
        canvas.drawText(
            remaining, {364, y + 88, 44, 15},
            text(10, FontWeight::medium, muted.withAlpha(m), TextAlignment::right, true));
    }

    // The outer icons of the transport row; the glyphs between them are child views.
    const double lineY = layout.transportY();
    // These two icons are only painted; their clicks go to the buttons rebuildRowButtons places on
    // the same transport slots.
    const double playerX = layout.transportX(NotchLayout::TransportSlot::openPlayer);
    const double soundX = layout.transportX(NotchLayout::TransportSlot::soundControls);
    // playerIcon keeps found icons and waits before asking again for missing ones, so calling it
    // on each draw does not query the provider every time. Until an icon is found, the arrow
    // symbol stands in.
    if (const platform::ImageRef icon = playerIcon(item.bundle))
        canvas.drawImage(icon, {playerX - 12, lineY - 12, 24, 24}, m);
    else
        canvas.drawSymbol({"arrow.up.right.square", 18, {muted}}, {playerX, lineY}, m);
    canvas.drawSymbol({"laptopcomputer", 21, {Color::white(), Color{0.39, 0.39, 0.39, 1}}},
                      {soundX, lineY}, m);
}

void NotchView::drawActivityRows(platform::Canvas& canvas, const NotchLayout& layout,
                                 double alpha) {
    // One reading of the time serves all the rows, so the finished state, subtitle and progress
    // agree within a draw.
    const platform::WallTime time = now();
    for (int row = 0; row < layout.activityRowsShown(); ++row) {
        // The index must match the one in rebuildRowButtons, or a button would act on a different
        // activity from the one drawn beneath it.
        const LiveActivity& activity = activities[static_cast<size_t>(page * 2 + row)];
        const bool finished = activity.finished(time);
        const double y = layout.activityRowY(row);
        // The buttons take their frames from these same functions, so the symbols centred in them
        // stay on their click targets.
        const Rect timerButton = NotchLayout::timerButton(y);
        const Rect dismissButton = NotchLayout::dismissButton(y);
        canvas.fill(Path::roundedRect({17, y, 394, 42}, 9), card.withAlpha(alpha));
        // A finished activity shows a bell in place of its own symbol.
        canvas.drawSymbol({finished ? "bell.fill" : activity.symbol, 15, {Color::white()}},
                          {37, y + 21}, alpha);
        canvas.drawText(activity.title, {55, y + 5, 269, 17},
                        text(12, FontWeight::semibold, Color::white(alpha)));
        canvas.drawText(activity.subtitle(time), {55, y + 21, 271, 16},
                        text(10, FontWeight::medium, muted.withAlpha(alpha)));
        // A deadline means the timer is running, so the symbol offers pause; without one it offers
        // play. A finished timer has no such button and gets no symbol.
        if (activity.isTimer() && !finished)
            canvas.drawSymbol(
                {activity.deadline ? "pause.fill" : "play.fill", 11, {Color::white()}},
                {timerButton.midX(), timerButton.midY()}, alpha);
        canvas.drawSymbol({"xmark", 9, {muted}}, {dismissButton.midX(), dismissButton.midY()},
                          alpha);
        // The thin bar ends 39.5 points down the 42-point card, leaving 2.5 points below it. An
        // activity that reports no progress gets no bar, not an empty one.
        if (const std::optional<double> fraction = activity.progressNow(time))
            progress(canvas, {57, y + 38, 259, 1.5}, *fraction, alpha);
    }
}

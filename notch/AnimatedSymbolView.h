#pragma once

#include "notch/NotchControl.h"
#include "platform/Canvas.h"
#include "platform/Color.h"

#include <optional>
#include <string>
#include <string_view>

// A glyph laid over the panel (the hover play/pause, the transport glyphs, the unlock padlock)
// that can swap its symbol with a short transition, pulse, and shrink and spring back when its
// button is pressed. Clicks pass through it to the buttons below.
//
// Animations run on the media clock: they start at the installed clock's media time and are
// drawn at the frame time the view passes to draw().
class AnimatedSymbolView : public NotchControl {
public:
    // Timing of the press feedback of the transport buttons.
    static constexpr double pressScale = 0.86;
    static constexpr double pressDuration = 0.065;
    static constexpr double releaseMass = 0.62;
    static constexpr double releaseStiffness = 300;
    static constexpr double releaseDamping = 16;
    // The symbol swap and the pulse run faster than their natural pace.
    static constexpr double transitionSpeed = 2.6;
    static constexpr double pulseSpeed = 2.25;
    static constexpr double transitionBaseDuration = 0.6;
    static constexpr double pulseBaseDuration = 1.0;

    AnimatedSymbolView(double size, platform::Color color);

    double pointSize() const { return pointSize_; }
    const platform::Color& color() const { return color_; }
    const std::optional<std::string>& symbolName() const { return symbolName_; }
    // Where the glyph sits in the view's own coordinates: the bounds, nudged for "play.fill"
    // whose triangle looks off-centre otherwise.
    Rect glyphFrame() const { return glyphFrame_; }

    // Shows a symbol; does nothing for the symbol already shown or an unknown name. Animated
    // only when asked, when a glyph is already shown and while the view is visible at all.
    void display(std::string_view name, bool animated);
    // One quick pulse of the whole glyph; a running pulse is dropped first.
    void pulse();
    // The press feedback: shrink to 0.86 in 65 ms, then spring back. A new press replaces a
    // running one, starting from the scale shown at that moment.
    void springPress();

    bool hitTest(Point) const override { return false; }

    // Whether a transition, pulse or press is still moving at time `now`.
    bool isAnimating(double now) const;
    // The scale of the press feedback at `now` (1 at rest).
    double pressScaleAt(double now) const;
    // How much the pulse dims the glyph at `now` (1 at rest).
    double pulseOpacityAt(double now) const;
    // The symbol being replaced while the transition runs, if any.
    const std::optional<std::string>& outgoingSymbol() const { return outgoing_; }

    // Paints the glyph in the parent's coordinates at frame time `now`.
    void draw(platform::Canvas& canvas, double now) const;

    // Settling time of the press's spring-back, from the spring's own constants.
    static double releaseDuration();

protected:
    void frameChanged() override;

private:
    static double currentTime();
    void layoutGlyph();
    void drawGlyph(platform::Canvas& canvas, std::string_view name, Point center, double scale,
                   double opacity) const;

    double pointSize_;
    platform::Color color_;
    std::optional<std::string> symbolName_;
    Rect glyphFrame_;
    // The running symbol swap.
    std::optional<std::string> outgoing_;
    std::optional<double> transitionStart_;
    std::optional<double> pulseStart_;
    std::optional<double> pressStart_;
    double pressFrom_ = 1;
};

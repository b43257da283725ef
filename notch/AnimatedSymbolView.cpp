/*
 * Draws one glyph with three independent effects: a symbol swap, a pulse and a press. Triggering
 * an effect records its start from the installed clock; each frame then works out scale, opacity
 * and position afresh from the time given to draw(). Drawing is const and clears nothing, so an
 * effect's end is recognised by elapsed time, not by an emptied field. Frame times must therefore
 * share the clock's time base.
 */
#include "notch/AnimatedSymbolView.h"

#include "notch/Easing.h"
#include "platform/Services.h"
#include "platform/Symbols.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// 0.6 / 2.6, about 0.23 s.
constexpr double transitionDuration =
    AnimatedSymbolView::transitionBaseDuration / AnimatedSymbolView::transitionSpeed;
// 1.0 / 2.25, about 0.44 s.
constexpr double pulseDuration =
    AnimatedSymbolView::pulseBaseDuration / AnimatedSymbolView::pulseSpeed;
// How deep the pulse dims the glyph at its middle.
constexpr double pulseDepth = 0.6;

// The standard ease-out timing curve, a cubic Bézier through (0, 0), (0, 0), (0.58, 1), (1, 1):
// solve x(s) = p for the curve parameter by bisection, then read y(s).
double easeOut(double p) {
    // One coordinate of the curve, with end points fixed at 0 and 1: the first drops out and the
    // last leaves s³.
    const auto bezier = [](double a, double b, double s) {
        const double r = 1 - s;
        return 3 * r * r * s * a + 3 * r * s * s * b + s * s * s;
    };
    double low = 0;
    double high = 1;
    // x(s) only rises on 0…1, so halving the interval converges; 24 rounds narrow it to about
    // 6e-8.
    for (int i = 0; i < 24; ++i) {
        const double mid = (low + high) / 2;
        (bezier(0, 0.58, mid) < p ? low : high) = mid;
    }
    return bezier(0, 1, (low + high) / 2);
}

// ζω₀ of the spring-back: how fast its swing dies out.
constexpr double releaseDecay =
    AnimatedSymbolView::releaseDamping / (2 * AnimatedSymbolView::releaseMass);

// Displacement of the spring-back from identity at time t, starting at rest at x0.
double releaseDisplacement(double x0, double t) {
    const double k = AnimatedSymbolView::releaseStiffness;
    const double m = AnimatedSymbolView::releaseMass;
    const double decay = releaseDecay;
    const double omega0 = std::sqrt(k / m);
    // Squared frequency of the damped swing. With the press constants it is about 483.9 − 166.5 =
    // 317.4, so the spring overshoots before it rests.
    const double wd2 = omega0 * omega0 - decay * decay;
    if (wd2 > 0) {
        const double wd = std::sqrt(wd2);
        // The sine term cancels the decay's slope at t = 0, which makes the motion start at rest.
        return std::exp(-decay * t) * (x0 * std::cos(wd * t) + decay * x0 / wd * std::sin(wd * t));
    }
    // Not reached with the press constants (under-damped), kept for safety: critical damping.
    return std::exp(-decay * t) * (x0 + decay * x0 * t);
}

} // namespace

AnimatedSymbolView::AnimatedSymbolView(double size, platform::Color color)
    : NotchControl(AccessibilityRole::none), pointSize_(size), color_(color) {
    setOpacity(0); // hidden until a layout step shows it
}

double AnimatedSymbolView::currentTime() {
    // Without an installed clock, effects start at time 0.
    platform::Clock* clock = platform::services().clock;
    return clock ? clock->mediaTime() : 0;
}

double AnimatedSymbolView::releaseDuration() {
    // The time after which the spring's envelope stays within 0.0005 of rest: far below a
    // visible fraction of a pixel at any glyph size.
    static const double duration = [] {
        const double k = releaseStiffness;
        const double m = releaseMass;
        const double decay = releaseDecay;
        const double omega0 = std::sqrt(k / m);
        // The floor keeps the root real and the division by wd below finite.
        const double wd = std::sqrt(std::max(omega0 * omega0 - decay * decay, 1e-9));
        // Peak of the combined cosine and sine terms: 0.14 × 1.235, about 0.173. The logarithm
        // below then gives about 0.45 s.
        const double amplitude = (1 - pressScale) * std::sqrt(1 + (decay / wd) * (decay / wd));
        return std::log(amplitude / 0.0005) / decay;
    }();
    return duration;
}

void AnimatedSymbolView::layoutGlyph() {
    // A 30-point "play.fill" moves 1 left and 0.75 up; other symbols, or none yet, keep the plain
    // bounds.
    const double k = symbolName_ == "play.fill" ? pointSize_ / 30 : 0;
    glyphFrame_ = Rect{-k, -0.75 * k, frame().width, frame().height};
}

void AnimatedSymbolView::frameChanged() {
    layoutGlyph();
}

void AnimatedSymbolView::display(std::string_view name, bool animated) {
    if (symbolName_ && *symbolName_ == name)
        return;
    // An unknown name leaves the current symbol and any running swap untouched.
    if (!platform::Symbols::glyph(name))
        return;
    // A nearly invisible view swaps at once, as there is no visible glyph to animate from.
    const bool animate = animated && symbolName_.has_value() && opacity() > 0.02;
    if (animate) {
        // A swap begun during another one makes the current symbol the leaving glyph and drops the
        // older one.
        outgoing_ = std::move(symbolName_);
        transitionStart_ = currentTime();
    } else {
        outgoing_.reset();
        transitionStart_.reset();
    }
    symbolName_ = std::string(name);
    layoutGlyph();
}

void AnimatedSymbolView::pulse() {
    pulseStart_ = currentTime();
}

double AnimatedSymbolView::pressScaleAt(double now) const {
    if (!pressStart_)
        return 1;
    const double t = now - *pressStart_;
    // A frame time not yet past the press start shows the starting scale.
    if (t <= 0)
        return pressFrom_;
    if (t < pressDuration)
        return pressFrom_ + (pressScale - pressFrom_) * easeOut(t / pressDuration);
    const double release = t - pressDuration;
    // Returning exactly 1 lets draw() skip the press transform.
    if (release >= releaseDuration())
        return 1;
    // The displacement starts at 0.86 − 1 = −0.14, so the release picks up at the scale where the
    // shrink ended.
    return 1 + releaseDisplacement(pressScale - 1, release);
}

void AnimatedSymbolView::springPress() {
    const double now = currentTime();
    // Read before pressStart_ is overwritten, because the scale shown now depends on the old
    // start.
    pressFrom_ = pressScaleAt(now);
    pressStart_ = now;
}

double AnimatedSymbolView::pulseOpacityAt(double now) const {
    if (!pulseStart_)
        return 1;
    const double p = (now - *pulseStart_) / pulseDuration;
    if (p <= 0 || p >= 1)
        return 1;
    // Half a sine wave: full opacity at both ends, 0.4 in the middle.
    return 1 - pulseDepth * std::sin(std::numbers::pi * p);
}

bool AnimatedSymbolView::isAnimating(double now) const {
    const auto running = [now](const std::optional<double>& start, double duration) {
        // An effect that was never started has no value and counts as finished.
        return start && now < *start + duration;
    };
    return running(transitionStart_, transitionDuration) || running(pulseStart_, pulseDuration) ||
           running(pressStart_, pressDuration + releaseDuration());
}

void AnimatedSymbolView::drawGlyph(platform::Canvas& canvas, std::string_view name, Point center,
                                   double scale, double opacity) const {
    if (opacity <= 0 || scale <= 0)
        return;
    platform::SymbolStyle style{std::string(name), pointSize_, {color_}};
    if (scale == 1) {
        canvas.drawSymbol(style, center, opacity);
        return;
    }
    canvas.save();
    // Moving the origin to the centre first makes the glyph scale about its own middle.
    canvas.translate(center.x, center.y);
    canvas.scale(scale, scale);
    canvas.drawSymbol(style, {0, 0}, opacity);
    canvas.restore();
}

void AnimatedSymbolView::draw(platform::Canvas& canvas, double now) const {
    const double alpha = opacity() * pulseOpacityAt(now);
    if (isHidden() || alpha <= 0 || !symbolName_)
        return;
    canvas.save();
    canvas.translate(frame().x, frame().y);
    // The press scales the whole view about its centre.
    const double press = pressScaleAt(now);
    if (press != 1) {
        canvas.translate(frame().width / 2, frame().height / 2);
        canvas.scale(press, press);
        canvas.translate(-frame().width / 2, -frame().height / 2);
    }
    const Point center{glyphFrame_.midX(), glyphFrame_.midY()};
    const double p = transitionStart_ ? (now - *transitionStart_) / transitionDuration : 1;
    // Outside the swap's time span, or with no leaving glyph, the current symbol is drawn alone.
    if (p >= 1 || p < 0 || !outgoing_) {
        drawGlyph(canvas, *symbolName_, center, 1, alpha);
    } else {
        // The old glyph leaves upward, shrinking and fading; the new one grows into place
        // from just below.
        const double out = smoothstep(clamp01(p / 0.7));
        // The two glyphs overlap in time. At p = 0.5, out is about 0.80 and in about 0.26: the old
        // glyph has scale 0.68 and a fifth of the opacity, the new one scale 0.70 and a quarter.
        const double in = smoothstep(clamp01((p - 0.25) / 0.75));
        // glyphFrame_ already belongs to the new symbol, so the old one's nudge is worked out
        // again here.
        const double oldCenterK = outgoing_ == "play.fill" ? pointSize_ / 30 : 0;
        const Point oldCenter{frame().width / 2 - oldCenterK,
                              frame().height / 2 - 0.75 * oldCenterK - 0.5 * pointSize_ * out};
        drawGlyph(canvas, *outgoing_, oldCenter, 1 - 0.4 * out, alpha * (1 - out));
        const Point newCenter{center.x, center.y + 0.3 * pointSize_ * (1 - in)};
        drawGlyph(canvas, *symbolName_, newCenter, 0.6 + 0.4 * in, alpha * in);
    }
    canvas.restore();
}

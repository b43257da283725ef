// The draw pass: the black panel with its shoulders and shadows, the compact status beside the
// notch, the artwork and the sound bars. The open panel's content is in NotchViewExpanded.cpp.
#include "activities/ClockString.h"
#include "notch/Easing.h"
#include "notch/NotchView.h"
#include "platform/Services.h"

#include <algorithm>
#include <cmath>

namespace {

using platform::Color;
using platform::CornerStyle;
using platform::Path;

// Rest heights of the four sound bars, in units of width(W) / 23.
constexpr double waveHeights[4] = {6, 13, 10.5, 6};

} // namespace

void NotchView::draw(platform::Canvas& canvas, const Rect& dirty) {
    needsDisplay_ = false;
    damage_ = {};
    canvas.save();
    canvas.translate(-boundsOrigin.x, -boundsOrigin.y);

    // 1. Nothing of the window's background ever shows.
    canvas.clear(dirty);

    // 2–3. The panel, casting a shadow that grows as it opens.
    const NotchLayout layout = this->layout();
    const Rect panel = layout.visibleFrame();
    const Path& outline = panelPath(panel);
    const double openness = smoothstep(clamp01(motion_.openness.position));
    canvas.save();
    if (0.22 * openness > 0)
        canvas.setShadow({{0, 6}, 14, Color::black(0.22 * openness)});
    canvas.fill(outline, Color::black());
    canvas.restore();

    // 4. Everything else stays inside the panel.
    canvas.save();
    canvas.clip(outline);
    if (openness > 0)
        drawInsetShadow(canvas, outline, 0.12 * openness);
    drawCompactStatus(canvas);

    // 7. The open content slides down into place as the media row settles.
    const double placement = std::max(0.0, motion_.mediaPlacement.position);
    const double expandedAlpha = layout.openContentOpacity();
    if (expandedAlpha > 0) {
        canvas.save();
        canvas.translate(0, -layout.contentOffset());
        drawExpanded(canvas, expandedAlpha);
        canvas.restore();
    }

    // 8. The artwork morphs from the thumbnail beside the notch into the cover of the open panel.
    if (media_) {
        const Rect artwork = layout.artworkFrame();
        platform::ImageRef icon;
        if (mediaIsBrowserAudio_ && !media_->artwork)
            icon = playerIcon(media_->bundle);
        if (icon)
            canvas.drawImage(icon, artwork, 1, platform::ImageFit::stretch);
        else
            drawArtwork(canvas, media_->artwork, artwork, 4.4 + (12.5 - 4.4) * placement);
        if (!unlockStartedAt_)
            drawSoundBars(canvas, layout.waveFrame());
    }
    canvas.restore();

    // The glyph views lie above the drawing, like child views.
    drawChildren(canvas);
    canvas.restore();
}

double NotchView::shoulderSize(double openness, double presence) {
    return (5 * clamp01(openness) + 10) * 1.2 * clamp01(presence);
}

double NotchView::bottomCornerRadius(double openness, double height, double shoulder) {
    return std::min(13 * clamp01(openness) + 13, std::max(0.0, height - shoulder - 1) / 1.53);
}

const platform::Path& NotchView::panelPath(const Rect& rect) {
    const double o = clamp01(motion_.openness.position);
    if (cachedPanelPath_ && cachedPanelPath_->rect == rect && cachedPanelPath_->openness == o)
        return cachedPanelPath_->path;

    const double s = shoulderSize(o, motion_.presence.position);
    const double corner = bottomCornerRadius(o, rect.height, s);

    Path outline;
    outline.addRoundedRect(rect, {0, 0, corner, corner}, CornerStyle::continuous);

    if (s > 0) {
        const double k = 0.21 * s;
        const double minX = rect.minX();
        const double maxX = rect.maxX();
        Path shoulders;
        shoulders.moveTo({minX - s, 0});
        shoulders.lineTo({maxX + s, 0});
        shoulders.cubicTo({maxX + 4 * k, 0}, {maxX + 2 * k, 0}, {maxX + k, k});
        shoulders.cubicTo({maxX, 2 * k}, {maxX, 4 * k}, {maxX, s});
        shoulders.lineTo({maxX, s + 1});
        shoulders.lineTo({minX, s + 1});
        shoulders.lineTo({minX, s});
        shoulders.cubicTo({minX, 4 * k}, {minX, 2 * k}, {minX - k, k});
        shoulders.cubicTo({minX - 2 * k, 0}, {minX - 4 * k, 0}, {minX - s, 0});
        shoulders.close();
        // The strip runs clockwise on screen like the body, so the non-zero rule gives the union.
        outline.append(shoulders);
    }
    outline.setFillRule(platform::FillRule::nonZero);
    cachedPanelPath_ = CachedPanelPath{rect, o, std::move(outline)};
    return cachedPanelPath_->path;
}

void NotchView::drawInsetShadow(platform::Canvas& canvas, const Path& path, double opacity) {
    // A faint white glow along the inside of the lower rim: the area around the panel (reaching
    // 3.5 points past its edge) is filled black outside the clip, so only its shadow, cast
    // 3 points upward, shows inside.
    const Rect bounds = path.bounds();
    canvas.save();
    canvas.clip(Rect{bounds.minX(), bounds.maxY() - 32, bounds.width, 32});
    canvas.setShadow({{0, -3}, 3.5, Color::white(opacity)});
    canvas.fillOutside(path, 3.5, Color::black());
    canvas.restore();
}

void NotchView::drawCompactStatus(platform::Canvas& canvas) {
    const Rect left = geometry_.artwork();
    const Rect right = geometry_.wave();
    const auto dot = [&canvas](const Rect& rect, double opacity) {
        canvas.fill(Path::roundedRect(rect, 2), Color::white(opacity));
    };

    if (media_) {
        // Activities wait behind the media: a dot that fades as the panel opens.
        if (!activities.empty()) {
            const double placement = motion_.mediaPlacement.position;
            dot({right.minX() - 7, right.midY() - 2, 4, 4},
                1 - smoothstep(clamp01(placement / 0.65)));
        }
        return;
    }

    if (alert && alert->symbol) {
        canvas.drawSymbol({*alert->symbol, 14, {Color::white()}}, {left.midX(), left.midY()});
        if (!unlockStartedAt_)
            dot({right.maxX() - 4, right.midY() - 2, 4, 4}, 1);
        return;
    }

    if (activities.empty())
        return;
    const LiveActivity& first = activities.front();
    canvas.drawSymbol({first.symbol, 15, {Color::white()}}, {left.midX(), left.midY()});
    if (unlockStartedAt_)
        return;
    std::string status;
    if (const std::optional<double> remaining = first.remaining(now()))
        status = clockString(std::ceil(*remaining));
    else
        status = activities.size() == 1 ? "•" : std::to_string(activities.size());
    const platform::TextStyle style{{9.5, platform::FontWeight::semibold, true},
                                    Color::white(),
                                    platform::TextAlignment::right};
    canvas.drawText(status, {right.maxX() - 41, right.midY() - 8, 41, 17}, style);
}

void NotchView::drawArtwork(platform::Canvas& canvas, const platform::ImageRef& image,
                            const Rect& rect, double cornerRadius) {
    canvas.save();
    canvas.clip(Path::roundedRect(rect, cornerRadius, CornerStyle::continuous));
    if (image && image->width > 0 && image->height > 0) {
        canvas.drawImage(image, rect, 1, platform::ImageFit::aspectFill);
    } else {
        // No cover yet: a dark placeholder with a waveform.
        canvas.fill(Path::roundedRect(rect, cornerRadius, CornerStyle::continuous),
                    Color::grey(0.16));
        canvas.drawSymbol({"waveform", 0.49 * rect.height, {Color::white()}},
                          {rect.midX(), rect.midY()});
    }
    canvas.restore();
}

void NotchView::drawSoundBars(platform::Canvas& canvas, const Rect& wave) {
    // u: how far the hover glyph has faded in over the bars.
    const double u = mediaIsBrowserAudio_ ? 0 : layout().hoverGlyphOpacity();
    if (u < 1) {
        const double m = clamp01(motion_.meter.position);
        const double amplitude = 0.44 * m + 0.56;
        const double unit = wave.width / 23;
        const double barWidth = 2.2 * unit;
        const double pitch = (1.96 - 1.1 * u) * unit + barWidth;
        const double heightFactor = 1 - 0.42 * u;
        const Color color = Color::white((1 - u) * amplitude);
        const double t = frameTime_;
        for (int i = 0; i < 4; ++i) {
            const double rest = waveHeights[i];
            const double h = reduceMotion_ ? rest
                                           : (std::sin(1.74 * i + (0.67 * i + 5) * t) * 0.28 +
                                              0.57 + 0.15 * std::sin(9.6 * t + i)) *
                                                     rest +
                                                 4;
            const double g = ((h - 3) * m + 3) * heightFactor * unit;
            const double x = wave.midX() + (i - 1.5) * pitch;
            const double y = wave.midY();
            canvas.fill(Path::roundedRect({x - barWidth / 2, y - g / 2, barWidth, g}, barWidth / 2),
                        color);
        }
    }
    if (u > 0) {
        // The disc behind the hover glyph.
        const double z = wave.width * (0.31 * motion_.hover.position + 0.69);
        canvas.fill(Path::roundedRect({wave.midX() - z / 2, wave.midY() - z / 2, z, z}, 0.35 * z),
                    Color::white(0.13 * u));
    }
}

void NotchView::drawChildren(platform::Canvas& canvas) {
    for (const AnimatedSymbolView* glyph : {&hoverIcon_, &transportPlayIcon_, &transportBackIcon_,
                                            &transportForwardIcon_, &unlockIcon_})
        glyph->draw(canvas, frameTime_);
}

platform::ImageRef NotchView::playerIcon(const std::string& bundle) {
    if (const auto found = playerIcons_.find(bundle); found != playerIcons_.end())
        return found->second;
    platform::Clock* clock = platform::services().clock;
    const double time = clock ? clock->mediaTime() : 0;
    if (const auto missed = playerIconMisses_.find(bundle);
        missed != playerIconMisses_.end() && time - missed->second < playerIconRetryInterval &&
        time >= missed->second)
        return nullptr;
    // Only the provider is asked: the drawing never lists processes itself.
    const platform::ImageRef icon = iconProvider ? iconProvider(bundle) : nullptr;
    if (icon) {
        playerIcons_.emplace(bundle, icon);
        playerIconMisses_.erase(bundle);
    } else {
        playerIconMisses_.insert_or_assign(bundle, time);
    }
    return icon;
}

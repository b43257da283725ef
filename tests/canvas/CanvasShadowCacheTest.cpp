// Shadows drawn from kept masks, masks that carry their clips, the parts of a mask left out
// under an opaque fill or deep inside a shape, and the box blur's two ways of summing rows.
#include "platform/ImageCanvas.h"
#include "platform/linux/BoxBlur.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using platform::Color;
using platform::CornerStyle;
using platform::Path;
using platform::Rect;
using platform::Shadow;

namespace {

// The panel's outline at a given size: square top, large continuous bottom corners.
Path panel(const Rect& rect) {
    return Path::roundedRect(rect, {0, 0, 26, 26}, CornerStyle::continuous);
}

// The panel with its drop shadow and its rim glow, as the notch draws them, `shift` points to
// the right by a translation (the same path elsewhere).
void drawPanel(platform::Canvas& canvas, const Rect& rect, double shadowOpacity = 0.22,
               double shift = 0) {
    const Path outline = panel(rect);
    canvas.save();
    canvas.translate(shift, 0);
    canvas.save();
    canvas.setShadow(Shadow{{0, 6}, 14, Color::black(shadowOpacity)});
    canvas.fill(outline, Color::black());
    canvas.restore();
    canvas.save();
    canvas.clip(outline);
    canvas.clip(Rect{rect.minX(), rect.maxY() - 32, rect.width, 32});
    canvas.setShadow(Shadow{{0, -3}, 3.5, Color::white(0.5)});
    canvas.fillOutside(outline, 3.5, Color::black());
    canvas.restore();
    canvas.restore();
}

// The largest difference of any channel of any pixel (premultiplied bytes).
int largestDifference(const platform::Image& a, const platform::Image& b) {
    int largest = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        for (int shift = 0; shift < 32; shift += 8) {
            const int p = static_cast<int>((a.pixels[i] >> shift) & 0xFF);
            const int q = static_cast<int>((b.pixels[i] >> shift) & 0xFF);
            largest = std::max(largest, std::abs(p - q));
        }
    }
    return largest;
}

platform::Image freshPicture(const Rect& rect, double scale, double shadowOpacity, double shift) {
    auto picture = platform::makeImageCanvas(240, 160, scale);
    drawPanel(picture->canvas(), rect, shadowOpacity, shift);
    return picture->image();
}

} // namespace

TEST(CanvasShadowCache, KeptMasksGiveWayWhenThePanelChanges) {
    struct Step {
        const char* change;
        Rect rect;
        double shadowOpacity;
        double shift = 0;
    };
    // Each step differs from the one before in one way; more steps than masks are kept, so
    // dropped masks' memory is drawn on again.
    const Step steps[] = {
        {"start", {40, 0, 160, 90}, 0.22},
        {"taller", {40, 0, 160, 104.5}, 0.22},
        {"wider", {30, 0, 180, 104.5}, 0.22},
        {"moved by a fraction", {30.25, 0, 180, 104.5}, 0.22},
        {"moved down", {30.25, 12, 180, 104.5}, 0.22},
        {"translated", {30.25, 12, 180, 104.5}, 0.22, 7},
        {"translated by a fraction", {30.25, 12, 180, 104.5}, 0.22, 7.5},
        {"fainter", {30.25, 12, 180, 104.5}, 0.1},
        {"shorter", {30.25, 12, 180, 60}, 0.1},
        {"back to the start", {40, 0, 160, 90}, 0.22},
        {"narrower", {60, 0, 120, 90}, 0.22},
    };
    for (double scale : {1.0, 2.0}) {
        auto picture = platform::makeImageCanvas(240, 160, scale);
        for (const Step& step : steps) {
            picture->reset();
            drawPanel(picture->canvas(), step.rect, step.shadowOpacity, step.shift);
            picture->reset();
            drawPanel(picture->canvas(), step.rect, step.shadowOpacity, step.shift); // kept
            EXPECT_EQ(
                largestDifference(picture->image(),
                                  freshPicture(step.rect, scale, step.shadowOpacity, step.shift)),
                0)
                << step.change << " at " << scale << "×";
        }
    }
}

TEST(CanvasShadowCache, GlowCarryingItsClipsMatchesCairosClipping) {
    // A second curved clip that cuts nothing keeps the clips with Cairo; without it the mask
    // carries them. The two antialias the rim a little differently: a few levels of this
    // strong glow (under one of the panel's faint one), where a lost or shifted clip would
    // differ by dozens.
    for (double scale : {1.0, 2.0}) {
        for (const Rect& rect : {Rect{40, 0, 160, 90}, Rect{40.3, 0, 159.4, 97.7}}) {
            const Path outline = panel(rect);
            const auto draw = [&](bool extraClip) {
                auto picture = platform::makeImageCanvas(240, 160, scale);
                auto& canvas = picture->canvas();
                canvas.fill(outline, Color::black());
                canvas.save();
                if (extraClip) {
                    canvas.clip(Path::roundedRect({0, -50, 240, 260}, 40, CornerStyle::circular));
                }
                canvas.clip(outline);
                // Edges at fractions of a pixel, through the glow.
                canvas.clip(Rect{rect.minX(), rect.maxY() - 6.3, rect.width * 0.55 + 0.3, 6.3});
                canvas.setShadow(Shadow{{0, -3}, 3.5, Color::white(0.8)});
                canvas.fillOutside(outline, 3.5, Color::black());
                canvas.restore();
                return picture->image();
            };
            const platform::Image carried = draw(false);
            const platform::Image clipped = draw(true);
            EXPECT_LE(largestDifference(carried, clipped), 4) << scale << "× " << rect.height;
            // And the glow is there at all: the lower rim is lighter than the middle.
            auto probe = platform::makeImageCanvas(240, 160, scale);
            probe->canvas().fill(outline, Color::black());
            EXPECT_GT(largestDifference(carried, probe->image()), 40) << scale;
        }
    }
}

TEST(CanvasShadowCache, OpaqueFillHidesTheSkippedPartOfItsShadowExactly) {
    // Under an opaque fill the shadow is left out row by row, rounded corners included. A fill
    // a hair short of opaque draws the whole shadow: the pictures must agree to a level, so no
    // skipped pixel shows at the antialiased edge.
    for (double scale : {1.0, 2.0}) {
        for (double radius : {4.0, 26.0, 44.0}) {
            const Path shape =
                Path::roundedRect({40.4, 10.2, 150.3, 100.6}, radius, CornerStyle::continuous);
            const auto draw = [&](double alpha) {
                auto picture = platform::makeImageCanvas(240, 160, scale);
                auto& canvas = picture->canvas();
                canvas.setShadow(Shadow{{0, 6}, 14, Color::black(0.5)});
                canvas.fill(shape, Color{0.2, 0.3, 0.4, alpha});
                return picture->image();
            };
            EXPECT_LE(largestDifference(draw(1), draw(0.999)), 1) << scale << "× r" << radius;
        }
    }
}

namespace {

// Three vertical then three horizontal box passes by the definition: clamped edges, sums
// scaled by the rounded-up reciprocal of the box width.
std::vector<std::uint8_t> boxBlurByDefinition(std::vector<std::uint8_t> mask, int width, int height,
                                              double sigma) {
    const auto radii = platform::linux_impl::boxRadiiFor(sigma);
    const auto pass = [&](bool vertical, int radius) {
        if (radius == 0) {
            return;
        }
        const std::uint32_t boxWidth = 2 * static_cast<std::uint32_t>(radius) + 1;
        const std::uint32_t scale = ((1u << 16) + boxWidth - 1) / boxWidth;
        std::vector<std::uint8_t> out(mask.size());
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                std::uint32_t sum = 0;
                for (int k = -radius; k <= radius; ++k) {
                    const int sx = vertical ? x : std::clamp(x + k, 0, width - 1);
                    const int sy = vertical ? std::clamp(y + k, 0, height - 1) : y;
                    sum += mask[static_cast<size_t>(sy * width + sx)];
                }
                out[static_cast<size_t>(y * width + x)] =
                    static_cast<std::uint8_t>((sum * scale) >> 16);
            }
        }
        mask = out;
    };
    for (int radius : radii) {
        pass(true, radius);
    }
    for (int radius : radii) {
        pass(false, radius);
    }
    return mask;
}

} // namespace

TEST(BoxBlur, SmallAndWideBoxesSumExactlyAsDefined) {
    // Small boxes are summed along rows directly, wide ones through a transposed copy: both
    // must give the defined sums, bit for bit, on a mask with edges in both directions.
    const int width = 53, height = 37;
    std::vector<std::uint8_t> mask(static_cast<size_t>(width * height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool inside = x > 8 && x < 40 && y > 5 && y < 30 && !(x > 20 && y > 20);
            mask[static_cast<size_t>(y * width + x)] = inside ? 255 : (x * 7 + y * 3) % 23;
        }
    }
    for (double sigma : {0.8, 1.75, 2.0, 3.5, 6.0, 9.0}) {
        std::vector<std::uint8_t> blurred = mask;
        platform::linux_impl::boxBlur(blurred.data(), width, height, width, sigma);
        EXPECT_EQ(blurred, boxBlurByDefinition(mask, width, height, sigma)) << sigma;
    }
}

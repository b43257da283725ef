#include "CanvasTesting.h"
#include "platform/ImageCanvas.h"
#include "platform/linux/BoxBlur.h"

#include <gtest/gtest.h>
#include <numeric>
#include <vector>

using canvas_testing::alphaAt;
using platform::Color;
using platform::Path;
using platform::Rect;
using platform::Shadow;

TEST(CanvasShadow, DropShadowFallsOffBelowTheShapeAndStopsFarAway) {
    for (double scale : {1.0, 2.0}) {
        auto picture = platform::makeImageCanvas(200, 200, scale);
        auto& canvas = picture->canvas();
        canvas.save();
        canvas.setShadow(Shadow{{0, 6}, 14, Color::black(0.5)});
        canvas.fill(Path::rect({50, 50, 100, 60}), Color::black());
        canvas.restore();
        const auto at = [&](double x, double y) {
            return alphaAt(*picture, static_cast<int>(x * scale), static_cast<int>(y * scale));
        };
        EXPECT_GT(at(100, 80), 0.99); // the shape itself
        // Below the shape: strongest near the edge, fading with distance, gone past 3 sigma.
        const double near = at(100, 112);
        const double middle = at(100, 120);
        const double far = at(100, 128);
        EXPECT_GT(near, 0.2) << scale;
        EXPECT_LT(near, 0.5) << scale;
        EXPECT_GT(near, middle) << scale;
        EXPECT_GT(middle, far) << scale;
        EXPECT_LT(at(100, 140), 0.005) << scale;
        // The offset pushes it down: less shows above the shape than below it.
        EXPECT_LT(at(100, 46), at(100, 114)) << scale;
        EXPECT_LT(at(10, 80), 0.005) << scale; // nothing far to the side
    }
}

TEST(CanvasShadow, ShadowEndsAtRestoreAndRespectsTheClip) {
    auto picture = platform::makeImageCanvas(120, 60, 1);
    auto& canvas = picture->canvas();
    canvas.save();
    canvas.clip(Rect{0, 0, 35, 60}); // cuts through the square
    canvas.setShadow(Shadow{{0, 0}, 10, Color::black()});
    canvas.fill(Path::rect({20, 20, 20, 20}), Color::black());
    canvas.restore();
    canvas.fill(Path::rect({80, 20, 20, 20}), Color::black());
    EXPECT_GT(alphaAt(*picture, 17, 30), 0.1);  // the first square's shadow
    EXPECT_LT(alphaAt(*picture, 77, 30), 0.01); // the second square casts none
    EXPECT_LT(alphaAt(*picture, 42, 30), 0.01); // would be shadow, but lies outside the clip
}

TEST(CanvasShadow, TranslucentFillCastsAFainterShadow) {
    double cast[2] = {};
    const double opacities[2] = {1.0, 0.25};
    for (int i = 0; i < 2; ++i) {
        auto picture = platform::makeImageCanvas(80, 80, 1);
        auto& canvas = picture->canvas();
        canvas.setShadow(Shadow{{0, 0}, 8, Color::black()});
        canvas.fill(Path::rect({20, 20, 40, 40}), Color::white(opacities[i]));
        cast[i] = alphaAt(*picture, 17, 40);
    }
    EXPECT_NEAR(cast[1], cast[0] * 0.25, 0.02);
}

TEST(CanvasShadow, InnerHighlightGlowsInsideTheLowerRimOnly) {
    // The panel's highlight: clip to the outline and its bottom band, let the area outside the
    // outline cast a white shadow upward into it.
    for (double scale : {1.0, 2.0}) {
        auto picture = platform::makeImageCanvas(200, 120, scale);
        auto& canvas = picture->canvas();
        const Path panel =
            Path::roundedRect({20, 0, 160, 100}, {0, 0, 26, 26}, platform::CornerStyle::continuous);
        canvas.fill(panel, Color::black());
        canvas.save();
        canvas.clip(panel);
        canvas.clip(Rect{20, 100 - 32, 160, 32});
        canvas.setShadow(Shadow{{0, -3}, 3.5, Color::white(0.5)});
        canvas.fillOutside(panel, 3.5, Color::black());
        canvas.restore();
        const auto colour = [&](double x, double y) {
            return picture->pixel(static_cast<int>(x * scale), static_cast<int>(y * scale));
        };
        EXPECT_GT(colour(100, 99.2).red, 0.04) << scale;        // glow just inside the bottom edge
        EXPECT_LT(colour(100, 90).red, 0.01) << scale;          // but not deeper in
        EXPECT_LT(colour(100, 50).red, 0.005) << scale;         // nor above the band
        EXPECT_NEAR(colour(100, 99.2).alpha, 1, 0.01) << scale; // still the opaque panel
        EXPECT_LT(colour(100, 110).alpha, 0.01) << scale;       // nothing drawn outside the outline
        EXPECT_LT(colour(10, 50).alpha, 0.01) << scale;
    }
}

TEST(CanvasShadow, RepeatedDrawsGiveTheSamePixels) {
    auto picture = platform::makeImageCanvas(100, 100, 2);
    auto& canvas = picture->canvas();
    const auto draw = [&] {
        canvas.save();
        canvas.setShadow(Shadow{{0, 6}, 14, Color::black(0.22)});
        canvas.fill(Path::roundedRect({20, 0, 60, 50}, 13, platform::CornerStyle::continuous),
                    Color::black());
        canvas.restore();
    };
    draw();
    const platform::Image first = picture->image();
    picture->reset();
    draw(); // served from the kept mask
    EXPECT_EQ(picture->image().pixels, first.pixels);
}

TEST(BoxBlur, ThreePassesSpreadLikeAGaussianAndKeepTheMass) {
    const int size = 101;
    const double sigma = 6;
    std::vector<std::uint8_t> row(size, 0);
    for (int x = 45; x <= 55; ++x) {
        row[static_cast<size_t>(x)] = 255; // a bar 11 wide
    }
    const double massBefore = std::accumulate(row.begin(), row.end(), 0.0);
    platform::linux_impl::boxBlur(row.data(), size, 1, size, sigma);
    const double mass = std::accumulate(row.begin(), row.end(), 0.0);
    EXPECT_NEAR(mass, massBefore, massBefore * 0.02);
    // Variance grows by sigma²: a uniform bar of width 11 has variance 10; measured around 50.
    double variance = 0;
    for (int x = 0; x < size; ++x) {
        variance += row[static_cast<size_t>(x)] * (x - 50.0) * (x - 50.0);
    }
    variance /= mass;
    EXPECT_NEAR(variance, 10 + sigma * sigma, 3);
    EXPECT_EQ(row[40], row[60]); // symmetric
    EXPECT_EQ(row[0], 0);
}

TEST(BoxBlur, SmallAndLargeBlursKeepFullAreasFullAndTheMass) {
    // Small sigmas mix boxes of radius 0 (a plain copy) with radius 1.
    for (double sigma : {0.6, 1.0, 2.5, 4.0}) {
        const int width = 64, height = 64;
        std::vector<std::uint8_t> mask(width * height, 0);
        for (int y = 16; y < 48; ++y) {
            std::fill_n(mask.begin() + y * width + 16, 32, 255);
        }
        const double before = std::accumulate(mask.begin(), mask.end(), 0.0);
        platform::linux_impl::boxBlur(mask.data(), width, height, width, sigma);
        EXPECT_EQ(mask[32 * width + 32], 255) << sigma;
        EXPECT_NEAR(std::accumulate(mask.begin(), mask.end(), 0.0), before, before * 0.02) << sigma;
        EXPECT_GT(mask[32 * width + 15], 0) << sigma; // spread past the edge
    }
}

TEST(BoxBlur, BlursColumnsAsWellAsRowsAndRepeatsTheEdges) {
    const int width = 5, height = 41, stride = 8;
    std::vector<std::uint8_t> mask(static_cast<size_t>(stride * height), 0);
    for (int y = 0; y < 20; ++y) {
        std::fill_n(mask.begin() + y * stride, width, 255); // upper half full
    }
    platform::linux_impl::boxBlur(mask.data(), width, height, stride, 3);
    EXPECT_EQ(mask[0], 255);              // the full edge stays full
    EXPECT_EQ(mask[40 * stride + 2], 0);  // the empty edge stays empty
    EXPECT_GT(mask[20 * stride + 2], 60); // the step is smoothed
    EXPECT_LT(mask[20 * stride + 2], 200);
    EXPECT_EQ(mask[5], 0); // bytes past the width are untouched
}

#include "CanvasTesting.h"
#include "platform/ImageCanvas.h"
#include "platform/linux/CairoCanvas.h"
#include "platform/linux/CairoHandles.h"

#include <gtest/gtest.h>

using canvas_testing::alphaAt;
using canvas_testing::inkBox;
using platform::Color;
using platform::CornerStyle;
using platform::FillRule;
using platform::Path;
using platform::Rect;

namespace {

// A square with a smaller square inside it, both running the same way round.
Path nestedSquares(FillRule rule) {
    Path path;
    path.addRect({0, 0, 30, 30});
    path.addRect({10, 10, 10, 10});
    path.setFillRule(rule);
    return path;
}

} // namespace

TEST(CanvasShapes, FillRulesDecideWhetherTheInnerSquareIsFilled) {
    struct Case {
        FillRule rule;
        bool centreFilled;
    };
    for (const Case& c : {Case{FillRule::nonZero, true}, Case{FillRule::evenOdd, false}}) {
        auto picture = platform::makeImageCanvas(30, 30, 1);
        picture->canvas().fill(nestedSquares(c.rule), Color::black());
        EXPECT_EQ(alphaAt(*picture, 15, 15) > 0.99, c.centreFilled);
        EXPECT_GT(alphaAt(*picture, 5, 5), 0.99); // the ring is filled either way
    }
}

TEST(CanvasShapes, AppendedShapesFillTheirUnion) {
    Path path = Path::roundedRect({0, 0, 20, 20}, 5, CornerStyle::continuous);
    path.append(Path::rect({10, 0, 20, 6}));
    auto picture = platform::makeImageCanvas(30, 20, 1);
    picture->canvas().fill(path, Color::black());
    EXPECT_GT(alphaAt(*picture, 15, 3), 0.99);  // overlap
    EXPECT_GT(alphaAt(*picture, 25, 3), 0.99);  // only the strip
    EXPECT_LT(alphaAt(*picture, 25, 12), 0.01); // neither
}

TEST(CanvasShapes, ClipLimitsFillsUntilRestore) {
    auto picture = platform::makeImageCanvas(40, 20, 1);
    auto& canvas = picture->canvas();
    canvas.save();
    canvas.clip(Rect{0, 0, 20, 20});
    canvas.fill(Path::rect({0, 0, 40, 10}), Color::black());
    canvas.restore();
    canvas.fill(Path::rect({0, 10, 40, 10}), Color::black());
    EXPECT_GT(alphaAt(*picture, 5, 5), 0.99);
    EXPECT_LT(alphaAt(*picture, 30, 5), 0.01);  // clipped away
    EXPECT_GT(alphaAt(*picture, 30, 15), 0.99); // after restore the clip is gone
}

TEST(CanvasShapes, ClipToAPathUsesItsOutline) {
    auto picture = platform::makeImageCanvas(40, 40, 1);
    auto& canvas = picture->canvas();
    canvas.clip(Path::ellipse({0, 0, 40, 40}));
    canvas.fill(Path::rect({0, 0, 40, 40}), Color::white());
    EXPECT_GT(alphaAt(*picture, 20, 20), 0.99);
    EXPECT_LT(alphaAt(*picture, 1, 1), 0.01);
    EXPECT_LT(alphaAt(*picture, 38, 38), 0.01);
}

TEST(CanvasShapes, RoundedCornersAreCutAndContinuousCornersEaseInFurther) {
    const Rect square{0, 0, 60, 60};
    auto circular = platform::makeImageCanvas(60, 60, 1);
    circular->canvas().fill(Path::roundedRect(square, 20, CornerStyle::circular), Color::black());
    auto continuous = platform::makeImageCanvas(60, 60, 1);
    continuous->canvas().fill(Path::roundedRect(square, 20, CornerStyle::continuous),
                              Color::black());
    for (auto* picture : {circular.get(), continuous.get()}) {
        EXPECT_LT(alphaAt(*picture, 0, 0), 0.01);
        EXPECT_LT(alphaAt(*picture, 59, 59), 0.01);
        EXPECT_GT(alphaAt(*picture, 30, 0), 0.99);  // middle of the top edge
        EXPECT_GT(alphaAt(*picture, 30, 30), 0.99); // centre
    }
    // A quarter circle meets the edge 20 points from the corner; the continuous corner is
    // still curving away there.
    EXPECT_GT(alphaAt(*circular, 21, 0), 0.95);
    EXPECT_LT(alphaAt(*continuous, 21, 0), 0.95);
    // Both cut about as deep along the diagonal: r·(1 − 1/√2) ≈ 5.9 points.
    EXPECT_LT(alphaAt(*circular, 4, 4), 0.05);
    EXPECT_LT(alphaAt(*continuous, 4, 4), 0.05);
    EXPECT_GT(alphaAt(*circular, 7, 7), 0.95);
    EXPECT_GT(alphaAt(*continuous, 7, 7), 0.95);
}

TEST(CanvasShapes, RoundedRectWithSquareTopCornersKeepsThem) {
    auto picture = platform::makeImageCanvas(40, 40, 1);
    picture->canvas().fill(
        Path::roundedRect({0, 0, 40, 40}, {0, 0, 12, 12}, CornerStyle::continuous), Color::black());
    EXPECT_GT(alphaAt(*picture, 0, 0), 0.99);
    EXPECT_GT(alphaAt(*picture, 39, 0), 0.99);
    EXPECT_LT(alphaAt(*picture, 0, 39), 0.01);
    EXPECT_LT(alphaAt(*picture, 39, 39), 0.01);
}

TEST(CanvasShapes, TranslateAndDoubleScaleMoveAndGrowPixelExtents) {
    const Rect shape{2, 3, 10, 5};
    for (double scale : {1.0, 2.0}) {
        auto picture = platform::makeImageCanvas(40, 20, scale);
        ASSERT_EQ(picture->pixelWidth(), static_cast<int>(40 * scale));
        auto& canvas = picture->canvas();
        EXPECT_DOUBLE_EQ(canvas.deviceScale(), scale);
        canvas.translate(4, 1);
        canvas.fill(Path::rect(shape), Color::black());
        const auto box = inkBox(*picture, 0.5);
        EXPECT_EQ(box.minX, static_cast<int>(6 * scale));
        EXPECT_EQ(box.minY, static_cast<int>(4 * scale));
        EXPECT_EQ(box.width(), static_cast<int>(10 * scale));
        EXPECT_EQ(box.height(), static_cast<int>(5 * scale));
    }
}

TEST(CanvasShapes, ClearMakesPixelsTransparentDespiteTheClip) {
    auto picture = platform::makeImageCanvas(20, 20, 2);
    auto& canvas = picture->canvas();
    canvas.fill(Path::rect({0, 0, 20, 20}), Color::black());
    canvas.clip(Rect{0, 0, 5, 5});
    canvas.clear({0, 0, 10, 20});
    EXPECT_LT(alphaAt(*picture, 15, 30), 0.01); // outside the clip, inside the cleared area
    EXPECT_GT(alphaAt(*picture, 30, 30), 0.99);
}

TEST(CanvasShapes, StrokeDrawsAroundTheOutlineOnly) {
    auto picture = platform::makeImageCanvas(40, 40, 1);
    picture->canvas().stroke(Path::rect({10, 10, 20, 20}), {4}, Color::black());
    EXPECT_GT(alphaAt(*picture, 10, 20), 0.99);
    EXPECT_GT(alphaAt(*picture, 8, 20), 0.99); // half the width outside
    EXPECT_LT(alphaAt(*picture, 20, 20), 0.01);
    EXPECT_LT(alphaAt(*picture, 5, 20), 0.01);
}

TEST(CanvasShapes, ColoursKeepTheirOpacityAndChannels) {
    auto picture = platform::makeImageCanvas(10, 10, 1);
    picture->canvas().fill(Path::rect({0, 0, 10, 10}), Color::grey(0.085).withAlpha(0.5));
    const Color pixel = picture->pixel(5, 5);
    EXPECT_NEAR(pixel.alpha, 0.5, 0.01);
    EXPECT_NEAR(pixel.red, 0.085, 0.02);
    EXPECT_NEAR(pixel.blue, 0.085, 0.02);
}

TEST(CairoCanvas, SurfaceWithItsOwnDeviceScaleDrawsTheSamePixels) {
    // GTK windows on double-density displays carry a device scale of 2 on their surface; the
    // canvas must not scale twice (and its pixel-exact masks must land on real pixels).
    const auto draw = [](platform::Canvas& canvas) {
        canvas.save();
        canvas.setShadow(platform::Shadow{{0, 3}, 6, Color::black(0.5)});
        canvas.fill(Path::roundedRect({10, 5, 40, 20}, 6, CornerStyle::continuous), Color::black());
        canvas.restore();
        canvas.drawSymbol({"play.fill", 12, {Color::white()}}, {30, 15}, 1);
    };
    auto reference = platform::makeImageCanvas(60, 40, 2);
    draw(reference->canvas());

    using platform::linux_impl::SurfacePtr;
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 120, 80));
    cairo_surface_set_device_scale(surface.get(), 2, 2);
    {
        platform::linux_impl::CairoPtr cr(cairo_create(surface.get()));
        platform::linux_impl::CairoCanvas canvas(cr.get(), 2, nullptr);
        EXPECT_DOUBLE_EQ(canvas.deviceScale(), 2);
        draw(canvas);
    }
    cairo_surface_flush(surface.get());
    const platform::Image expected = reference->image();
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    int differing = 0;
    for (int y = 0; y < 80; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        for (int x = 0; x < 120; ++x) {
            differing += row[x] != expected.pixel(x, y);
        }
    }
    EXPECT_EQ(differing, 0);
}

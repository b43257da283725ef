/*
 * Draws fills, strokes, clips and colours into small off-screen pictures and checks the pixels
 * that come out. Most tests make a picture, draw through its canvas and probe it with alphaAt,
 * inkBox or pixel. Drawing takes points while probes take pixels, so at scale 2 a probe's
 * coordinates are twice those of the point it looks at. Two tests build a CairoCanvas by hand on a
 * Cairo surface instead, to stand in for a window; they let the canvas go out of scope and flush
 * the surface before reading its bytes.
 */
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
    // Points from 10 to 20 lie inside both outlines, so their winding number is 2: non-zero fills
    // them, even-odd leaves a hole. If the inner square ran the other way the count would be 0,
    // both rules would leave the hole, and the two cases could not be told apart.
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
    // The strip overlaps the square where x is 10 to 20. Under the even-odd rule, or with outlines
    // running opposite ways, the overlap would cancel to a hole at (15, 3).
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
    // Spans the full width again, below the first fill, so ink at (30, 15) can only come from
    // drawing after the restore.
    canvas.fill(Path::rect({0, 10, 40, 10}), Color::black());
    EXPECT_GT(alphaAt(*picture, 5, 5), 0.99);
    EXPECT_LT(alphaAt(*picture, 30, 5), 0.01);  // clipped away
    EXPECT_GT(alphaAt(*picture, 30, 15), 0.99); // after restore the clip is gone
}

TEST(CanvasShapes, ClipToAPathUsesItsOutline) {
    auto picture = platform::makeImageCanvas(40, 40, 1);
    auto& canvas = picture->canvas();
    // A circle of radius 20 around (20, 20). The centre of pixel (1, 1) is about 26 points from
    // there, and so is that of (38, 38), so both are well outside it.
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
    // For the quarter circle centred on (20, 20), the nearest corner of pixel (4, 4) is about 21.2
    // points away, outside the radius of 20, and the farthest corner of pixel (7, 7) is about 18.4
    // away, inside it. The arc passes between the two pixels, which leaves room for the continuous
    // corner's slightly different depth.
    EXPECT_LT(alphaAt(*continuous, 4, 4), 0.05);
    EXPECT_GT(alphaAt(*circular, 7, 7), 0.95);
    EXPECT_GT(alphaAt(*continuous, 7, 7), 0.95);
}

TEST(CanvasShapes, RoundedRectWithSquareTopCornersKeepsThem) {
    auto picture = platform::makeImageCanvas(40, 40, 1);
    // The radii list the two top corners before the two bottom ones.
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
        // The shape's origin (2, 3) moved by (4, 1) gives (6, 4), or pixel (12, 8) at scale 2. A
        // translation wrongly taken in pixels would give a left edge of 2 × 2 + 4 = 8 there. All
        // edges fall on whole pixels at both scales, so the box can be compared exactly.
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
    // Pixel (15, 30) is point (7.5, 15) at scale 2. The next probe is point (15, 15), past the
    // cleared area's right edge at 10, so it keeps its ink.
    EXPECT_LT(alphaAt(*picture, 15, 30), 0.01); // outside the clip, inside the cleared area
    EXPECT_GT(alphaAt(*picture, 30, 30), 0.99);
}

TEST(CanvasShapes, StrokeDrawsAroundTheOutlineOnly) {
    auto picture = platform::makeImageCanvas(40, 40, 1);
    // A width of 4 is centred on the outline, so the left side at x = 10 covers 8 to 12.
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
    // The colour read back is not premultiplied: a value still multiplied by the alpha would be
    // about 0.043 and fail. Dividing a stored byte by an alpha of 0.5 doubles its rounding error,
    // so the channels get more leeway than the alpha.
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
    // From here one user unit already covers two pixels, so 60 × 40 points fill the 120 × 80
    // surface before the canvas applies any scale of its own.
    cairo_surface_set_device_scale(surface.get(), 2, 2);
    {
        platform::linux_impl::CairoPtr cr(cairo_create(surface.get()));
        // Declared after the context, so it is destroyed first, while the context it draws on
        // still exists.
        platform::linux_impl::CairoCanvas canvas(cr.get(), 2, nullptr);
        EXPECT_DOUBLE_EQ(canvas.deviceScale(), 2);
        draw(canvas);
    }
    // Cairo requires a flush before the surface's memory is read directly, as drawing may still be
    // pending.
    cairo_surface_flush(surface.get());
    const platform::Image expected = reference->image();
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    int differing = 0;
    for (int y = 0; y < 80; ++y) {
        // The stride counts bytes and may exceed the row's width, so the offset is added before
        // the cast to 32-bit pixels.
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        for (int x = 0; x < 120; ++x) {
            differing += row[x] != expected.pixel(x, y);
        }
    }
    EXPECT_EQ(differing, 0);
}

TEST(CanvasShapes, DrawingWellInsideACurvedClipMatchesUnclippedAndEdgesStayClipped) {
    // Operations well inside a path clip may skip it; these must give exactly the unclipped
    // pixels, while anything reaching the edge, or a rectangle clip, still cuts.
    const Path panel = Path::roundedRect({0, 0, 200, 120}, 26, CornerStyle::continuous);
    auto art = std::make_shared<platform::Image>();
    art->width = 2;
    art->height = 2;
    art->pixels = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    const auto inside = [&](platform::Canvas& canvas) {
        // The rectangles drawn into stay at least 30 points from each side of the panel, beyond
        // the reach of its 26-point corners.
        canvas.fill(Path::roundedRect({40, 40, 60, 20}, 6), Color::grey(0.085));
        canvas.drawText("Nothing active", {40, 62, 120, 20},
                        {platform::Font{15, platform::FontWeight::semibold}, Color::white()});
        canvas.drawSymbol({"play.fill", 20, {Color::white()}}, {150, 50}, 1);
        canvas.drawImage(art, {110, 30, 20, 20}, 1, platform::ImageFit::aspectFill);
    };
    auto clipped = platform::makeImageCanvas(200, 120, 2);
    clipped->canvas().clip(panel);
    inside(clipped->canvas());
    auto plain = platform::makeImageCanvas(200, 120, 2);
    inside(plain->canvas());
    EXPECT_EQ(clipped->image().pixels, plain->image().pixels);

    auto cut = platform::makeImageCanvas(200, 120, 2);
    auto& canvas = cut->canvas();
    canvas.clip(panel);
    canvas.clip(Rect{0, 0, 100, 120});
    // The panel's bottom corners and the rectangle clip's edge at x = 100 both cut this band.
    // Point (150, 115), probed below as pixel (300, 230), is inside the panel, so only the
    // rectangle can have removed it.
    canvas.fill(Path::rect({0, 90, 200, 30}), Color::white()); // crosses the round corners
    canvas.drawText("Nothing active here", {60, 50, 120, 20},
                    {platform::Font{15, platform::FontWeight::semibold}, Color::white()});
    EXPECT_LT(alphaAt(*cut, 1, 238), 0.01);   // the corner is cut
    EXPECT_GT(alphaAt(*cut, 100, 230), 0.99); // inside both clips
    EXPECT_LT(alphaAt(*cut, 300, 230), 0.01); // cut by the rectangle clip
    int textLeft = 0, textRight = 0;          // the title, well inside the panel, is cut too
    // Rows 100 to 139 are points 50 to 70, the text's rectangle, and end above the white band,
    // which starts at row 180. Column 200 is the rectangle clip's edge. Requiring ink on the left
    // shows that the empty right side comes from clipping and not from text that was never drawn.
    for (int y = 100; y < 140; ++y) {
        for (int x = 120; x < 400; ++x) {
            (x < 200 ? textLeft : textRight) += alphaAt(*cut, x, y) > 0.01;
        }
    }
    EXPECT_GT(textLeft, 0);
    EXPECT_EQ(textRight, 0);
}

TEST(CairoCanvas, ClearAndDrawingKeepTheClipTheContextCameWith) {
    // GTK hands over a context clipped to the region being repainted.
    using platform::linux_impl::SurfacePtr;
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 100, 50));
    platform::linux_impl::CairoPtr cr(cairo_create(surface.get()));
    // White everywhere first, so that pixels left alone can be told from cleared ones, which are
    // transparent like a new surface.
    cairo_set_source_rgba(cr.get(), 1, 1, 1, 1);
    cairo_paint(cr.get());
    cairo_rectangle(cr.get(), 0, 0, 50, 50);
    cairo_clip(cr.get());
    {
        platform::linux_impl::CairoCanvas canvas(cr.get(), 1, nullptr);
        canvas.clip(Path::roundedRect({0, 0, 100, 50}, 10, CornerStyle::continuous));
        // The clear must reach past the canvas's own rounded clip yet stop at x = 50, where the
        // context's clip ends. Dropping every clip to clear would wipe the right half as well.
        canvas.clear({0, 0, 100, 50});
        canvas.drawSymbol({"pause.fill", 20, {Color::black()}}, {50, 25}, 1); // straddles it
    }
    cairo_surface_flush(surface.get());
    const auto* pixels =
        reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface.get()));
    const int stride = cairo_image_surface_get_stride(surface.get()) / 4;
    EXPECT_EQ(pixels[10 * stride + 80], 0xFFFFFFFFu); // outside the region: untouched
    EXPECT_EQ(pixels[2 * stride + 2], 0u);            // inside it: cleared, corner included
    int inkRight = 0;
    // Counts anything but untouched white right of the region, so a clear or a symbol that spills
    // over is caught alike.
    for (int y = 0; y < 50; ++y) {
        for (int x = 50; x < 100; ++x) {
            inkRight += pixels[y * stride + x] != 0xFFFFFFFFu;
        }
    }
    EXPECT_EQ(inkRight, 0);
}

/*
 * Symbols are drawn through a canvas into an in-memory picture, and the pixels are read back to
 * check position, size, colour and scale. Drawing takes points while pixel() and inkBox() count
 * device pixels, so expectations carry the picture's scale as a factor. Tolerances of a few pixels
 * leave room for antialiased edges and rounding.
 */
#include "CanvasTesting.h"
#include "platform/ImageCanvas.h"
#include "platform/Symbols.h"

#include <gtest/gtest.h>

using canvas_testing::inkBox;
using platform::Color;
using platform::SymbolStyle;

TEST(CanvasSymbol, EveryNamedSymbolRendersInkCentredOnItsPoint) {
    for (std::string_view name : platform::Symbols::names()) {
        auto picture = platform::makeImageCanvas(60, 60, 2);
        const SymbolStyle style{std::string(name), 21, {Color::white()}};
        ASSERT_TRUE(picture->canvas().drawSymbol(style, {30, 30}, 1)) << name;
        const auto box = inkBox(*picture, 0.3);
        ASSERT_FALSE(box.empty()) << name;
        // The box is inclusive, hence the + 1: pixels 50 to 69 centre on (50 + 69 + 1) / 2 = 60,
        // which is point 30 at scale 2.
        EXPECT_NEAR((box.minX + box.maxX + 1) / 2.0, 60, 2) << name;
        EXPECT_NEAR((box.minY + box.maxY + 1) / 2.0, 60, 2) << name;
        const auto size = picture->canvas().symbolSize(style);
        ASSERT_TRUE(size) << name;
        EXPECT_NEAR(box.width(), size->width * 2, 3) << name;
        // For size 21 the glyph may stand between 8.4 and 28.35 points tall, since symbols differ
        // in how much of the size they fill.
        EXPECT_LE(size->height, 21 * 1.35) << name;
        EXPECT_GE(size->height, 21 * 0.4) << name;
    }
}

TEST(CanvasSymbol, UnknownNameDrawsNothing) {
    auto picture = platform::makeImageCanvas(40, 40, 1);
    const SymbolStyle style{"no.such.symbol", 20, {Color::white()}};
    EXPECT_FALSE(picture->canvas().drawSymbol(style, {20, 20}, 1));
    EXPECT_FALSE(picture->canvas().symbolSize(style));
    // Threshold 0 counts even the faintest pixel.
    EXPECT_TRUE(inkBox(*picture, 0).empty());
}

TEST(CanvasSymbol, SizeOpacityAndPaletteColourApply) {
    auto picture = platform::makeImageCanvas(80, 80, 1);
    auto& canvas = picture->canvas();
    const auto small = canvas.symbolSize({"play.fill", 11, {Color::white()}});
    const auto large = canvas.symbolSize({"play.fill", 30, {Color::white()}});
    ASSERT_TRUE(small && large);
    // The ratio wanted is about 2.73, so anything from 2.43 to 3.03 passes.
    EXPECT_NEAR(large->height / small->height, 30.0 / 11, 0.3);

    canvas.drawSymbol({"pause.fill", 30, {Color::grey(0.68), Color::white()}}, {40, 40}, 0.5);
    double strongest = 0;
    Color colour;
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 80; ++x) {
            // The strongest pixel lies inside the glyph, where coverage is full and alpha shows
            // the opacity alone; an edge pixel would mix in its partial coverage.
            if (picture->pixel(x, y).alpha > strongest) {
                strongest = picture->pixel(x, y).alpha;
                colour = picture->pixel(x, y);
            }
        }
    }
    EXPECT_NEAR(strongest, 0.5, 0.02);   // opacity multiplies
    // At half opacity a premultiplied red would read 0.34, so this also relies on pixel() giving
    // colour with alpha divided out.
    EXPECT_NEAR(colour.red, 0.68, 0.03); // the first palette colour
}

TEST(CanvasSymbol, DoubleScaleDoublesTheGlyph) {
    auto one = platform::makeImageCanvas(40, 40, 1);
    auto two = platform::makeImageCanvas(40, 40, 2);
    const SymbolStyle style{"xmark", 9, {Color::white()}};
    one->canvas().drawSymbol(style, {20, 20}, 1);
    two->canvas().drawSymbol(style, {20, 20}, 1);
    const auto a = inkBox(*one, 0.3);
    const auto b = inkBox(*two, 0.3);
    EXPECT_NEAR(b.width(), 2 * a.width(), 2);
    EXPECT_NEAR(b.height(), 2 * a.height(), 2);
}

TEST(CanvasSymbol, ScaledDrawingShrinksTheCachedGlyph) {
    // A pressed button draws under a 0.86 scale about its centre.
    auto plain = platform::makeImageCanvas(60, 60, 2);
    auto pressed = platform::makeImageCanvas(60, 60, 2);
    const SymbolStyle style{"play.fill", 30, {Color::white()}};
    plain->canvas().drawSymbol(style, {30, 30}, 1);
    auto& canvas = pressed->canvas();
    // Translate comes before scale so that the origin lands on the picture's centre; scaling first
    // would put it at 30 * 0.86 = 25.8 points.
    canvas.translate(30, 30);
    canvas.scale(0.86, 0.86);
    canvas.drawSymbol(style, {0, 0}, 1);
    EXPECT_NEAR(pressed->canvas().deviceScale(), 2 * 0.86, 1e-9);
    EXPECT_NEAR(inkBox(*pressed, 0.3).height(), 0.86 * inkBox(*plain, 0.3).height(), 2);
}

/*
 * Checks the bounds of rounded and translated paths, and that symbol glyphs exist only for known
 * names.
 */
#include "platform/Path.h"

#include "platform/Symbols.h"

#include <gtest/gtest.h>

using platform::CornerStyle;
using platform::Path;
using platform::Rect;

TEST(Path, RoundedRectStaysInsideItsRectangleAndReachesEveryEdge) {
    const Rect rect{10, 20, 64, 40};
    for (CornerStyle style : {CornerStyle::circular, CornerStyle::continuous}) {
        // Radius 12 is under half the shorter side, 20, so the corners do not have to be squeezed
        // to fit.
        const Rect bounds = Path::roundedRect(rect, 12, style).bounds();
        EXPECT_EQ(bounds, rect);
    }
}

TEST(Path, TranslatedMovesEveryPoint) {
    const Path path = Path::ellipse({0, 0, 10, 20}).translated(5, -3);
    EXPECT_EQ(path.bounds(), (Rect{5, -3, 10, 20}));
}

TEST(Symbols, UnknownNameHasNoGlyph) {
    EXPECT_FALSE(platform::Symbols::glyph("no.such.symbol"));
    EXPECT_TRUE(platform::Symbols::glyph("play.fill"));
}

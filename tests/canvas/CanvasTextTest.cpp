/*
 * Text is measured in points and drawn into in-memory pictures, whose inked box then shows where
 * the text landed. Measured widths serve both as results and as the basis for expected positions,
 * because the face in use depends on the fonts installed on the machine. For that reason most
 * expectations are ranges or comparisons between two measurements, not fixed widths.
 */
#include "CanvasTesting.h"
#include "platform/ImageCanvas.h"
#include "platform/linux/CairoResources.h"

#include <cstdlib>
#include <gtest/gtest.h>

using canvas_testing::inkBox;
using platform::Color;
using platform::Font;
using platform::FontWeight;
using platform::Rect;
using platform::TextAlignment;
using platform::TextStyle;

namespace {

const std::string longTitle = "An Extremely Long Episode Title That Cannot Possibly Fit";

} // namespace

TEST(CanvasText, PanelFaceIsInterWhenInstalled) {
    platform::linux_impl::CairoResources resources;
    RecordProperty("textFamily", resources.textFamily());
    // A non-zero status means the shell found no fc-list; without this check the next command
    // would fail too and look like a missing Inter.
    if (std::system("command -v fc-list > /dev/null") != 0) {
        GTEST_SKIP() << "fc-list (package fontconfig) is needed to see which fonts are installed";
    }
    // The pipeline's status is grep's, and -x asks for a whole line, so a family such as "Inter
    // Display" alone does not count as Inter.
    if (std::system("fc-list : family | grep -qx 'Inter'") == 0) {
        EXPECT_EQ(resources.textFamily(), "Inter");
    } else {
        EXPECT_EQ(resources.textFamily(), "sans-serif");
    }
}

TEST(CanvasText, LongTextIsCutToTheRectangleWidth) {
    for (double scale : {1.0, 2.0}) {
        auto picture = platform::makeImageCanvas(200, 40, scale);
        auto& canvas = picture->canvas();
        const TextStyle style{Font{15, FontWeight::semibold}, Color::white()};
        // Guards the premise: text that already fitted the 120-point rectangle would never be cut,
        // and the checks below would prove nothing.
        ASSERT_GT(canvas.textWidth(longTitle, style.font), 200);
        canvas.drawText(longTitle, {10, 10, 120, 20}, style);
        const auto box = inkBox(*picture);
        ASSERT_FALSE(box.empty());
        EXPECT_GE(box.minX, static_cast<int>(10 * scale));
        // The rectangle runs from 10 to 130 points, which is pixel 20 to 260 at scale 2.
        EXPECT_LE(box.maxX, static_cast<int>(130 * scale)) << scale;
        EXPECT_GE(box.maxX, static_cast<int>(115 * scale))
            << scale;                                      // ends near the edge: the ellipsis
        EXPECT_GE(box.minY, static_cast<int>(10 * scale)); // from the rectangle's top
        EXPECT_LE(box.maxY, static_cast<int>(30 * scale));
    }
}

// A title of a few hundred thousand characters is wider than Pango's integer units can add up;
// it is drawn like any long title: cut at the rectangle with an ellipsis.
TEST(CanvasText, AHugeTitleIsCutLikeALongOne) {
    // Pango counts 1024 units to the pixel in a 32-bit int, so a total tops out near 2,097,151
    // pixels. With 300,000 letters, any letter wider than about 7 passes that, and a W at size 15
    // does.
    const std::string huge(300'000, 'W');
    auto picture = platform::makeImageCanvas(200, 40, 1);
    auto& canvas = picture->canvas();
    const TextStyle style{Font{15, FontWeight::semibold}, Color::white()};
    // Only a lower bound is asked for; a total that wrapped round to a negative number would fail
    // it.
    EXPECT_GT(canvas.textWidth(huge, style.font), 1000);
    canvas.drawText(huge, {10, 10, 120, 20}, style);
    const auto box = inkBox(*picture);
    ASSERT_FALSE(box.empty()) << "nothing drawn";
    EXPECT_GE(box.minX, 10);
    EXPECT_LE(box.maxX, 130);
    EXPECT_GE(box.maxX, 115);
    EXPECT_GE(box.minY, 10);
    EXPECT_LE(box.maxY, 30);
}

TEST(CanvasText, AlignmentPlacesShortTextInTheRectangle) {
    struct Case {
        TextAlignment alignment;
        double expectedLeft; // where the ink starts, points, given the text width w below
    };
    auto probe = platform::makeImageCanvas(10, 10, 1);
    const Font font{10, FontWeight::medium, true};
    const double w = probe->canvas().textWidth("12:34", font);
    // Keeps the text well short of the 100-point rectangle so that the three alignments give
    // clearly different places. With w = 30 the ink would start at 20, 55 and 90.
    ASSERT_GT(w, 15);
    ASSERT_LT(w, 40);
    for (const Case& c :
         {Case{TextAlignment::left, 20}, Case{TextAlignment::center, 20 + (100 - w) / 2},
          Case{TextAlignment::right, 120 - w}}) {
        auto picture = platform::makeImageCanvas(140, 30, 1);
        picture->canvas().drawText("12:34", {20, 5, 100, 15},
                                   TextStyle{font, Color::white(), c.alignment});
        const auto box = inkBox(*picture);
        // Glyphs carry a little blank space at their sides, so the ink need not start exactly
        // where the text does.
        EXPECT_NEAR(box.minX, c.expectedLeft, 2.5) << static_cast<int>(c.alignment);
        EXPECT_NEAR(box.maxX + 1, c.expectedLeft + w, 2.5) << static_cast<int>(c.alignment);
    }
}

TEST(CanvasText, MonospacedDigitsGiveEveryDigitTheSameWidth) {
    auto picture = platform::makeImageCanvas(10, 10, 2);
    auto& canvas = picture->canvas();
    const Font mono{10, FontWeight::medium, true};
    // In a proportional face the 1 is usually the narrowest digit, which makes it the strictest
    // one to compare the others with.
    const double ones = canvas.textWidth("1111", mono);
    for (const char* digits : {"0000", "4444", "7777", "8888"}) {
        EXPECT_NEAR(canvas.textWidth(digits, mono), ones, 1e-6) << digits;
    }
    // The minus sign of remaining times renders (not a missing-glyph box of another width).
    EXPECT_GT(canvas.textWidth("\u22121:00", mono), canvas.textWidth("1:00", mono));
}

TEST(CanvasText, WidthsAreInPointsAtEveryScale) {
    auto one = platform::makeImageCanvas(10, 10, 1);
    auto two = platform::makeImageCanvas(10, 10, 2);
    const Font font{12, FontWeight::semibold};
    EXPECT_NEAR(one->canvas().textWidth("Nothing active", font),
                two->canvas().textWidth("Nothing active", font), 0.01);
    EXPECT_NEAR(one->canvas().lineHeight(font), two->canvas().lineHeight(font), 0.01);
    // A line must be taller than the font size but less than one and a half times it.
    EXPECT_GT(one->canvas().lineHeight(font), 12);
    EXPECT_LT(one->canvas().lineHeight(font), 18);
}

TEST(CanvasText, HeavierWeightsAreWider) {
    auto picture = platform::makeImageCanvas(10, 10, 1);
    auto& canvas = picture->canvas();
    // Text and size are the same in both measurements, so only the weight can account for the
    // difference.
    const double regular = canvas.textWidth("Nothing active", Font{15, FontWeight::regular});
    const double semibold = canvas.textWidth("Nothing active", Font{15, FontWeight::semibold});
    EXPECT_GT(semibold, regular);
}

TEST(CanvasText, LineBreaksStayOnOneLineAndEmptyTextDrawsNothing) {
    auto picture = platform::makeImageCanvas(200, 60, 1);
    auto& canvas = picture->canvas();
    // The empty text goes first because both drawings share one picture, and the box has to be
    // read before anything else leaves ink.
    canvas.drawText("", {0, 0, 200, 20}, TextStyle{});
    EXPECT_TRUE(inkBox(*picture).empty());
    canvas.drawText("first\nsecond\nthird", {0, 0, 200, 60}, TextStyle{Font{12}});
    // The rectangle is tall enough for three lines at this size, so its height is not what holds
    // them back; a second line would leave ink below row 20.
    EXPECT_LT(inkBox(*picture).maxY, 20);
}

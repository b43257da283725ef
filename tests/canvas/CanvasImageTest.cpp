/*
 * Draws generated pictures onto off-screen canvases and reads pixels back to check placement,
 * cropping, opacity and scaling. Drawing coordinates are in points, while pixel() and the finished
 * image count device pixels, so positions are multiplied by the canvas scale. Large pictures are
 * drawn repeatedly, to cover both newly made and kept reduced copies.
 */
#include "CanvasTesting.h"
#include "platform/ImageCanvas.h"

#include <gtest/gtest.h>

using canvas_testing::inkBox;
using platform::Color;
using platform::Image;
using platform::ImageFit;
using platform::ImageRef;
using platform::Rect;

namespace {

// Packed with alpha in the highest byte, then red, green and blue; all three colours are opaque.
constexpr std::uint32_t red = 0xFFFF0000;
constexpr std::uint32_t green = 0xFF00FF00;
constexpr std::uint32_t blue = 0xFF0000FF;

// Three vertical stripes, red | green | blue, each `stripe` pixels wide and `height` tall.
ImageRef stripes(int stripe, int height) {
    auto image = std::make_shared<Image>();
    image->width = 3 * stripe;
    image->height = height;
    // Pixels are stored row by row, so the inner loop runs over x. With a stripe of 10, x from 0
    // to 9 is red, 10 to 19 green and 20 to 29 blue.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            image->pixels.push_back(x < stripe ? red : x < 2 * stripe ? green : blue);
        }
    }
    return image;
}

// The alpha test demands an almost opaque pixel, so this suits pictures drawn at opacity 1; an
// empty pixel does not pass for black.
bool near(const Color& pixel, double r, double g, double b) {
    return std::abs(pixel.red - r) < 0.1 && std::abs(pixel.green - g) < 0.1 &&
           std::abs(pixel.blue - b) < 0.1 && pixel.alpha > 0.95;
}

} // namespace

TEST(CanvasImage, AspectFillCoversTheRectangleAndCropsTheOverhang) {
    for (double scale : {1.0, 2.0}) {
        auto picture = platform::makeImageCanvas(40, 40, scale);
        // A wide picture in a square: scaled to the square's height, only the middle stripe
        // fits, and nothing spills outside the rectangle.
        picture->canvas().drawImage(stripes(10, 10), {10, 10, 20, 20}, 1, ImageFit::aspectFill);
        // Converts points to pixels: (11, 20) at scale 2 reads pixel (22, 40).
        const auto at = [&](double x, double y) {
            return picture->pixel(static_cast<int>(x * scale), static_cast<int>(y * scale));
        };
        // The rectangle spans x from 10 to 30, so 11 and 28 lie just inside its edges, where a
        // wrong crop would show red or blue.
        EXPECT_TRUE(near(at(11, 20), 0, 1, 0)) << scale;
        EXPECT_TRUE(near(at(20, 20), 0, 1, 0)) << scale;
        EXPECT_TRUE(near(at(28, 20), 0, 1, 0)) << scale;
        const auto box = inkBox(*picture);
        EXPECT_EQ(box.minX, static_cast<int>(10 * scale));
        EXPECT_EQ(box.width(), static_cast<int>(20 * scale));
        EXPECT_EQ(box.height(), static_cast<int>(20 * scale));
    }
}

TEST(CanvasImage, StretchShowsTheWholePictureAtTheGivenOpacity) {
    auto picture = platform::makeImageCanvas(30, 10, 1);
    picture->canvas().drawImage(stripes(10, 10), {0, 0, 30, 10}, 0.5, ImageFit::stretch);
    // Colours come back at full strength although drawn at half opacity: pixel() reports them
    // without the alpha multiplied in, and the opacity shows in alpha alone.
    EXPECT_NEAR(picture->pixel(5, 5).red, 1, 0.05);
    EXPECT_NEAR(picture->pixel(15, 5).green, 1, 0.05);
    EXPECT_NEAR(picture->pixel(25, 5).blue, 1, 0.05);
    EXPECT_NEAR(picture->pixel(25, 5).alpha, 0.5, 0.02);
}

TEST(CanvasImage, LargePictureIsReducedWithoutLosingItsLayout) {
    // 1200 × 400 into 30 × 10 points at 2×: drawn from a reduced copy, stripes in place.
    auto picture = platform::makeImageCanvas(30, 10, 2);
    const ImageRef image = stripes(400, 400);
    for (int pass = 0; pass < 2; ++pass) { // the second draw uses the kept copy
        // Clears the first pass, so the second cannot succeed on pixels left over from it.
        picture->reset();
        picture->canvas().drawImage(image, {0, 0, 30, 10}, 1, ImageFit::stretch);
        // The canvas is 60 × 20 pixels, which makes each stripe 20 wide; 8, 30 and 52 fall well
        // inside the three, away from blended edges.
        EXPECT_TRUE(near(picture->pixel(8, 10), 1, 0, 0));
        EXPECT_TRUE(near(picture->pixel(30, 10), 0, 1, 0));
        EXPECT_TRUE(near(picture->pixel(52, 10), 0, 0, 1));
    }
}

TEST(CanvasImage, ReducedCopiesFollowTheirPicturesAsManyAreDrawnInTurn) {
    // More large pictures than the canvas keeps reduced copies of, drawn in turn and then again:
    // each lands in its own colour, whether its copy was kept or made anew.
    const std::vector<std::uint32_t> colours = {red, green, blue, red, green, blue, green};
    std::vector<ImageRef> images;
    for (const auto colour : colours) {
        auto image = std::make_shared<Image>();
        image->width = image->height = 512;
        image->pixels.assign(512 * 512, colour);
        images.push_back(image);
    }
    auto picture = platform::makeImageCanvas(16, 16, 1);
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t index = 0; index < images.size(); ++index) {
            picture->reset();
            picture->canvas().drawImage(images[index], {0, 0, 16, 16}, 1, ImageFit::stretch);
            const auto pixel = picture->pixel(8, 8);
            const std::uint32_t colour = colours[index];
            // The comparisons turn into 1 or 0, giving the expected channels: green yields (0, 1,
            // 0).
            EXPECT_TRUE(near(pixel, colour == red, colour == green, colour == blue))
                << "pass " << pass << ", picture " << index;
        }
    }
}

TEST(CanvasImage, EmptyOrMissingPictureDrawsNothing) {
    auto picture = platform::makeImageCanvas(20, 20, 1);
    picture->canvas().drawImage(nullptr, {0, 0, 20, 20}, 1, ImageFit::aspectFill);
    picture->canvas().drawImage(std::make_shared<Image>(), {0, 0, 20, 20}, 1, ImageFit::aspectFill);
    auto short_ = std::make_shared<Image>();
    // A size of 4 × 4 calls for 16 pixels while the vector is empty. Drawing must compare the two,
    // or it would read past the end.
    short_->width = 4;
    short_->height = 4; // claims pixels it does not have
    picture->canvas().drawImage(short_, {0, 0, 20, 20}, 1, ImageFit::stretch);
    EXPECT_TRUE(inkBox(*picture).empty());
}

TEST(ImageCanvas, ImageAndPngRoundTripThePicture) {
    auto picture = platform::makeImageCanvas(4, 3, 2);
    // Two of four points at scale 2 cover pixel columns 0 to 3, so (0, 0) is white and (7, 5)
    // stays fully transparent.
    picture->canvas().fill(platform::Path::rect({0, 0, 2, 3}), Color::white());
    const Image image = picture->image();
    ASSERT_EQ(image.width, 8);
    ASSERT_EQ(image.height, 6);
    EXPECT_EQ(image.pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(image.pixel(7, 5), 0u);
    const std::string path = ::testing::TempDir() + "canvas-roundtrip.png";
    EXPECT_TRUE(picture->writePng(path));
    // A file that cannot be created is reported through the result.
    EXPECT_FALSE(picture->writePng("/nonexistent-dir/picture.png"));
    // Valid columns run from 0 to 7; one step outside on either side must read as clear and not
    // touch memory beyond the row.
    EXPECT_EQ(picture->pixel(-1, 0), Color::clear());
    EXPECT_EQ(picture->pixel(8, 0), Color::clear());
}

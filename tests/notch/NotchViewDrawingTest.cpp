/*
 * Checks what the notch view draws in its hidden, compact and open states. A test puts the view
 * into a state, lets it settle, and then draws it in one of two ways. Rendering gives a real
 * picture whose pixels are probed at chosen points, often at scales 1 and 2, while recording gives
 * the texts and symbols with their places and styles. Pixels prove shapes, clipping and colours;
 * the recording proves wording and layout. Both are snapshots, so after a change to the view or
 * the clock a test has to draw again. Coordinates are points of the view, with the panel centred
 * on x = 214.
 */
#include "NotchViewTestSupport.h"
#include "RecordingCanvas.h"
#include "platform/ImageCanvas.h"

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace notch_test {
namespace {

using platform::Color;

// Fills every pixel with one colour, packed as alpha, red, green, blue from the high byte down:
// 0xFF3366CC is opaque with red 0x33, green 0x66 and blue 0xCC.
platform::ImageRef solidImage(int width, int height, std::uint32_t argb) {
    auto image = std::make_shared<platform::Image>();
    image->width = width;
    image->height = height;
    image->pixels.assign(static_cast<size_t>(width * height), argb);
    return image;
}

class Drawing : public NotchViewTest {
protected:
    std::unique_ptr<platform::ImageCanvas> render(double scale) {
        auto picture =
            platform::makeImageCanvas(NotchView::frameWidth, NotchView::frameHeight, scale);
        view.draw(picture->canvas());
        return picture;
    }

    // Returns the drawing by value, so later changes to the view do not reach a canvas already
    // recorded.
    RecordingCanvas record() {
        RecordingCanvas canvas;
        view.draw(canvas);
        return canvas;
    }

    // The pixel under a point of the view.
    static Color at(const platform::ImageCanvas& picture, double x, double y) {
        // The view's bounds do not start at x = 0, because shoulders and shadow reach left of the
        // panel, so x is shifted by the origin before scaling. Rounding down picks the pixel that
        // holds the point: y = 31.8 is row 31 at scale 1 and row 63 at scale 2.
        const double scale = picture.scale();
        return picture.pixel(static_cast<int>(std::floor((x - NotchView::boundsOrigin.x) * scale)),
                             static_cast<int>(std::floor(y * scale)));
    }

    // The alpha test matters as much as the colour: a pixel nobody painted has no red either, but
    // it is transparent.
    static bool isPanelBlack(const Color& c) { return c.alpha > 0.99 && c.red < 0.02; }
    static bool isWhite(const Color& c) { return c.alpha > 0.99 && c.red > 0.9; }

    // Leaves expanded, activities and alert as they are, so a test that needs them sets them
    // before the call.
    void compactWith(std::optional<MediaItem> item) {
        view.setMedia(std::move(item));
        view.presented = true;
        settle();
    }

    // Replaces the activities, with none by default, so any set earlier are lost. The alert is
    // left alone and has to be set before the call to take part in the settled layout.
    void expandedWith(std::optional<MediaItem> item, std::vector<LiveActivity> activities = {}) {
        view.setMedia(std::move(item));
        view.activities = std::move(activities);
        view.presented = true;
        view.expanded = true;
        settle();
    }
};

// The colour is a strong blue, which a probe can tell from the black panel, the grey placeholder
// and white glyphs.
MediaItem withArtwork(MediaItem item) {
    item.artwork = solidImage(40, 40, 0xFF3366CC);
    return item;
}

TEST_F(Drawing, ThePanelTakesTheWidthAndHeightOfItsState) {
    struct Case {
        const char* name;
        bool presented, expanded, media;
        int activities;
        double minX, maxX, height;
    };
    // The hidden panel is as wide as the notch, 180 points. Compact adds 46 on either side, giving
    // 78 to 350, and open is 428 wide whatever it holds. Content changes the height of the open
    // panel alone.
    const Case cases[] = {
        {"hidden", false, false, false, 0, 124, 304, 32},
        {"compact", true, false, true, 0, 78, 350, 32},
        {"open with media", true, true, true, 0, 0, 428, 197},
        {"open with media and two activities", true, true, true, 2, 0, 428, 299},
        {"open with nothing", true, true, false, 0, 0, 428, 105},
    };
    for (const Case& c : cases) {
        // One view serves all the cases, so presentation, media and activities are put back before
        // the next state is set.
        view.resetPresentation();
        view.setMedia(c.media ? std::optional(withArtwork(spotifyItem("s", false))) : std::nullopt);
        view.activities.clear();
        for (int i = 0; i < c.activities; ++i)
            view.activities.push_back(pausedTimer("t" + std::to_string(i), "Tea", 60));
        view.presented = c.presented;
        view.expanded = c.expanded;
        settle();
        // An assertion, because the probe points below are worked out from this frame and mean
        // nothing if it is wrong.
        ASSERT_EQ(view.visibleFrame(), (Rect{c.minX, 0, c.maxX - c.minX, c.height}));
        for (const double scale : {1.0, 2.0}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(scale));
            const auto picture = render(scale);
            const double midX = (c.minX + c.maxX) / 2;
            // The probes sit a little way inside the bottom and side edges, clear of the blended
            // pixels on the outline itself.
            EXPECT_TRUE(isPanelBlack(at(*picture, midX, c.height - 4)));
            EXPECT_TRUE(isPanelBlack(at(*picture, c.minX + 1, c.height / 2)));
            EXPECT_TRUE(isPanelBlack(at(*picture, c.maxX - 1.5, c.height / 2)));
            EXPECT_EQ(at(*picture, -31, 447).alpha, 0);
            if (c.expanded) {
                // Only the soft drop shadow lies outside an open panel.
                EXPECT_LT(at(*picture, midX, c.height + 1).alpha, 0.3);
                // Together with the upper limit of 0.3 this shows that a shadow is there and that
                // it stays soft.
                EXPECT_GT(at(*picture, midX, c.height + 6).alpha, 0.05);
                EXPECT_LT(at(*picture, c.minX - 1.5, c.height / 2).alpha, 0.3);
            } else {
                // A collapsed panel casts no shadow at all.
                EXPECT_EQ(at(*picture, midX, c.height + 1).alpha, 0);
                EXPECT_EQ(at(*picture, c.minX - 1.5, c.height / 2).alpha, 0);
                EXPECT_EQ(at(*picture, c.maxX + 1, c.height / 2).alpha, 0);
            }
        }
    }
}

TEST_F(Drawing, WithoutANotchAHiddenPanelIsNothingAndAPresentedOneAPill) {
    // No notch: width 0 and a bar 24 points high. The presented pill is then just the two 46-point
    // sides, 92 wide, starting at 214 - 46 = 168.
    view.setGeometry(NotchGeometry(0, 24, false));
    settle();
    EXPECT_EQ(view.visibleFrame().width, 0);
    for (const double scale : {1.0, 2.0}) {
        const platform::Image image = render(scale)->image();
        bool anything = false;
        // Looks at the whole picture instead of a few points, so a stray mark anywhere is found. A
        // pixel of 0 is fully transparent.
        for (const std::uint32_t pixel : image.pixels)
            anything |= pixel != 0;
        EXPECT_FALSE(anything);
    }
    view.presented = true;
    settle();
    EXPECT_EQ(view.visibleFrame(), (Rect{168, 0, 92, 24}));
    EXPECT_TRUE(isPanelBlack(at(*render(2), 214, 20)));
}

TEST_F(Drawing, ShouldersFlareTwelvePointsCompactAndEighteenOpen) {
    view.presented = false;
    settle();
    // The frame leaves the shoulders out and the path includes them. Hidden, there are none and
    // the two agree. Compact, 12 points on either side turn 78 and 272 into 66 and 296; open, 18
    // points turn 0 and 428 into -18 and 464.
    EXPECT_EQ(view.panelPath(view.visibleFrame()).bounds(), (Rect{124, 0, 180, 32}));

    view.presented = true;
    settle();
    EXPECT_EQ(view.panelPath(view.visibleFrame()).bounds(), (Rect{66, 0, 296, 32}));
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        const auto picture = render(scale);
        // The shoulder reaches 12 points out and thins towards its tip: 4 points out the top pixel
        // row is mostly covered, 11 points out hardly at all. y = 0.25 falls in the top row at
        // both scales.
        EXPECT_GT(at(*picture, 78 - 4, 0.25).alpha, 0.6);
        EXPECT_LT(at(*picture, 78 - 11, 0.25).alpha, 0.1);
        // The fillet is concave: under it, beside the panel, nothing is drawn.
        EXPECT_LT(at(*picture, 78 - 3, 6).alpha, 0.1);
        EXPECT_GT(at(*picture, 350 + 4, 0.25).alpha, 0.6);
        EXPECT_LT(at(*picture, 350 + 11, 0.25).alpha, 0.1);
    }

    view.expanded = true;
    settle();
    EXPECT_EQ(view.panelPath(view.visibleFrame()).bounds().x, -18);
    EXPECT_EQ(view.panelPath(view.visibleFrame()).bounds().width, 428 + 36);
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        const auto picture = render(scale);
        // Halfway along the 18-point shoulder, then one point past its tip.
        EXPECT_GT(at(*picture, -9, 0.25).alpha, 0.6);
        EXPECT_LT(at(*picture, -19, 0.25).alpha, 0.1);
    }
}

TEST_F(Drawing, TheBottomCornerRadiusIsLimitedByTheHeight) {
    struct Case {
        double openness, height, shoulder, radius;
    };
    // The radius is (height - 1 - shoulder) / 1.53, kept between 0 and a cap of 13 compact or 26
    // open. For height 32 and shoulder 12 that is 19 / 1.53. Height 40 would give 27 / 1.53, about
    // 17.6, and is cut to 13; height 10 would give a negative number and becomes 0. The case 18 +
    // 1 + 26 * 1.53 sits right where the open cap begins.
    const Case cases[] = {
        {0, 32, 12, 19 / 1.53}, // a compact panel under a 32-point bar: about 12.4
        {0, 40, 12, 13},        {1, 299, 18, 26}, {1, 18 + 1 + 26 * 1.53, 18, 26},
        {1, 50, 18, 31 / 1.53}, {0, 32, 0, 13}, // hidden: no shoulders
        {0, 10, 12, 0},                         // never negative
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        // Compared with a tolerance of a few rounding steps, since the expected values go through
        // the same division by 1.53 and need not match to the last bit.
        EXPECT_DOUBLE_EQ(NotchView::bottomCornerRadius(c.openness, c.height, c.shoulder), c.radius);
    }
    // The first argument moves the size from 12 to 18. The second takes the shoulders away at 0,
    // and a value below 0 must not turn them inside out.
    EXPECT_EQ(NotchView::shoulderSize(0, 1), 12);
    EXPECT_EQ(NotchView::shoulderSize(1, 1), 18);
    EXPECT_EQ(NotchView::shoulderSize(1.2, 1.1), 18); // overshoot does not widen them
    EXPECT_EQ(NotchView::shoulderSize(0, 0), 0);
    EXPECT_EQ(NotchView::shoulderSize(0, -0.1), 0);

    // The compact panel's bottom corners are cut round.
    view.presented = true;
    settle();
    for (const double scale : {1.0, 2.0}) {
        const auto picture = render(scale);
        EXPECT_LT(at(*picture, 78.2, 31.8).alpha, 0.1);
        // With a radius of about 12.4 the curve has ended 22 points in, and the bottom edge is
        // straight again.
        EXPECT_TRUE(isPanelBlack(at(*picture, 78 + 22, 31.5)));
    }
}

TEST_F(Drawing, MediaWithoutArtworkShowsTheDarkPlaceholderWithAWaveform) {
    compactWith(spotifyItem());
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        const auto picture = render(scale);
        // The artwork square runs from (84, 6) to (104, 26). This point is near its left side,
        // clear of the glyph in the middle.
        const Color placeholder = at(*picture, 85.5, 16);
        EXPECT_NEAR(placeholder.red, 0.16, 0.02);
        EXPECT_EQ(placeholder.alpha, 1);
        // The waveform glyph is white in the middle of the square.
        double brightest = 0;
        // The glyph has gaps, so the row is searched for its brightest pixel. Steps of 0.5 visit
        // each pixel column at scale 2.
        for (double x = 89; x < 99; x += 0.5)
            brightest = std::max(brightest, at(*picture, x, 16).red);
        EXPECT_GT(brightest, 0.8);
        // The corner is rounded off: the black panel shows there.
        EXPECT_LT(at(*picture, 84.2, 6.2).red, 0.1);
    }
    const RecordingCanvas canvas = record();
    ASSERT_NE(canvas.symbol("waveform"), nullptr);
    EXPECT_DOUBLE_EQ(canvas.symbol("waveform")->size, 0.49 * 20);
    EXPECT_EQ(canvas.symbol("waveform")->center, (Point{94, 16}));
}

TEST_F(Drawing, ArtworkIsClippedToRoundedCorners) {
    expandedWith(withArtwork(spotifyItem("s", false)));
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        const auto picture = render(scale);
        // The middle of the open artwork, whose square begins at (20, 28). The last probe is just
        // inside that corner and must show the panel instead of blue.
        const Color inside = at(*picture, 52, 60);
        EXPECT_NEAR(inside.blue, 0xCC / 255.0, 0.02);
        EXPECT_NEAR(inside.red, 0x33 / 255.0, 0.02);
        EXPECT_LT(at(*picture, 20.3, 28.3).blue, 0.1); // corner radius 12.5 when open
    }
}

// Icons the host already has, by bundle; counts how often the view asks.
struct IconShelf {
    std::map<std::string, platform::ImageRef> icons;
    int requests = 0;

    std::function<platform::ImageRef(const std::string&)> provider() {
        // The function keeps a pointer to the shelf, not a copy, so an icon added later is found
        // and the count can be read from outside. The shelf therefore has to stay in place while
        // the view may ask.
        return [this](const std::string& bundle) {
            ++requests;
            const auto found = icons.find(bundle);
            // A missing icon gives null and still counts as a request. Looking it up with find
            // adds no empty entry to the map.
            return found == icons.end() ? nullptr : found->second;
        };
    }
};

TEST_F(Drawing, BrowserAudioWithoutArtworkShowsTheBrowsersIconUncropped) {
    IconShelf shelf;
    shelf.icons["com.google.Chrome"] = solidImage(32, 32, 0xFFFF0000);
    view.iconProvider = shelf.provider();
    compactWith(browserAudioItem());
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        const auto picture = render(scale);
        // The same point shows black when the placeholder is drawn, because that one has rounded
        // corners.
        EXPECT_GT(at(*picture, 84.2, 6.2).red, 0.9); // square corners: not clipped
        EXPECT_GT(at(*picture, 94, 16).red, 0.9);
        EXPECT_LT(at(*picture, 94, 16).green, 0.1);
    }
    // Found once, then cached.
    EXPECT_EQ(shelf.requests, 1);
    // Compares the pointers: the view hands back the very image it was given.
    EXPECT_EQ(view.playerIcon("com.google.Chrome"), shelf.icons["com.google.Chrome"]);
}

TEST_F(Drawing, AMissingPlayerIconIsAskedForAgainAfterASecond) {
    IconShelf shelf;
    view.iconProvider = shelf.provider();
    compactWith(browserAudioItem());
    render(1);
    EXPECT_EQ(shelf.requests, 1);
    // Frames within the same second show the placeholder without asking again.
    platform.clock.advance(0.5);
    render(1);
    EXPECT_EQ(shelf.requests, 1);
    // The view is not told about the new icon. It finds it on its next request, once the two half
    // seconds add up to the full one.
    shelf.icons["com.google.Chrome"] = solidImage(8, 8, 0xFF00FF00);
    platform.clock.advance(0.5);
    const auto picture = render(1);
    EXPECT_EQ(shelf.requests, 2);
    EXPECT_GT(at(*picture, 94, 16).green, 0.9);
}

TEST_F(Drawing, WithoutAnIconProviderThereIsNoIconAndNoProcessIsListed) {
    // The running browser has an icon, but only the provider may hand it over.
    platform.workspace.add(42, "com.google.Chrome", "Google Chrome");
    platform.workspace.icons[42] = solidImage(32, 32, 0xFFFF0000);
    compactWith(browserAudioItem());
    const auto picture = render(1);
    EXPECT_LT(at(*picture, 84.2, 6.2).red, 0.1); // the rounded placeholder, not the icon
    EXPECT_EQ(view.playerIcon("com.google.Chrome"), nullptr);
    EXPECT_EQ(platform.workspace.listings.load(), 0);
}

TEST_F(Drawing, UnderReduceMotionTheBarsStandStillAtTheirRestHeights) {
    platform.appearance.setReduceMotion(true);
    compactWith(withArtwork(spotifyItem()));
    // Bars in W = (324, 6, 20, 20): unit 20/23, pitch 4.16 units, heights 6, 13, 10.5, 6 units.
    const double unit = 20.0 / 23;
    // The four bars are centred on x = 334, the middle of the square, at -1.5, -0.5, 0.5 and 1.5
    // pitches. With a unit of about 0.87 the pitch is about 3.62, so x0 is near 328.6 and x1 near
    // 332.2.
    const double pitch = 4.16 * unit;
    const double x0 = 334 - 1.5 * pitch;
    const double x1 = 334 - 0.5 * pitch;
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        const auto picture = render(scale);
        EXPECT_TRUE(isWhite(at(*picture, x0, 16)));
        // A 6-unit bar reaches 3 units, about 2.6 points, above y = 16, so its top is near 13.4
        // and this probe at 12.6 is clear of it. The 13-unit bar beside it has its top near 10.3
        // and covers the same height.
        EXPECT_LT(at(*picture, x0, 16 - 3 * unit - 0.8).red, 0.1); // above a 6-unit bar
        EXPECT_TRUE(isWhite(at(*picture, x1, 16 - 3 * unit - 0.8)));
        EXPECT_TRUE(isWhite(at(*picture, x1, 16 - 6.5 * unit + 1.2))); // inside a 13-unit bar
        EXPECT_LT(at(*picture, x1, 16 - 6.5 * unit - 0.8).red, 0.1);
        // Between two bars the panel shows.
        EXPECT_LT(at(*picture, (x0 + x1) / 2, 16).red, 0.1);
    }
    // Time passes; nothing moves.
    const platform::Image first = render(2)->image();
    runFrames(17);
    // Compares every pixel, so the slightest movement of a bar fails the test.
    EXPECT_EQ(render(2)->image().pixels, first.pixels);
}

TEST_F(Drawing, WithoutReduceMotionPlayingBarsMoveWithTheFrameTime) {
    compactWith(withArtwork(spotifyItem()));
    // The panel is settled and the artwork is a fixed image, so a difference between the two
    // pictures comes from the bars.
    const platform::Image first = render(2)->image();
    runFrames(17);
    EXPECT_NE(render(2)->image().pixels, first.pixels);
}

TEST_F(Drawing, CompactMediaShowsOnlyArtworkAndBars) {
    // The artwork matters here: without it the placeholder's waveform would be recorded as a
    // symbol.
    compactWith(withArtwork(spotifyItem()));
    const RecordingCanvas canvas = record();
    EXPECT_TRUE(canvas.texts.empty());
    EXPECT_TRUE(canvas.symbols.empty());
}

TEST_F(Drawing, CompactStatusWithoutMediaShowsTheFirstActivityAndItsTime) {
    // An alert without a symbol does not take the place of the timer.
    view.alert = NotchAlert("Heads up", "", std::nullopt, platform.clock.now(), false);
    // 271.2 seconds are 4 minutes and 31.2 seconds, which round up to 4:32.
    view.activities = {runningTimer("t1", "Tea", 271.2)};
    view.presented = true;
    settle();
    RecordingCanvas canvas = record();
    ASSERT_NE(canvas.symbol("timer"), nullptr);
    EXPECT_EQ(canvas.symbol("timer")->center, (Point{94, 16}));
    EXPECT_EQ(canvas.symbol("timer")->size, 15);
    const RecordingCanvas::Text* time = canvas.text("4:32"); // rounded up
    ASSERT_NE(time, nullptr);
    // Right-aligned, so the text keeps its right end at x = 344 however many digits it has. Digits
    // of equal width keep it from jittering as it counts.
    EXPECT_EQ(time->rect, (Rect{303, 8, 41, 17}));
    EXPECT_EQ(time->style.alignment, platform::TextAlignment::right);
    EXPECT_TRUE(time->style.font.monospacedDigits);
    EXPECT_EQ(time->style.font.size, 9.5);
    EXPECT_EQ(time->style.font.weight, platform::FontWeight::semibold);

    // While the padlock shows, the countdown makes room for it.
    view.showUnlock(platform.clock.mediaTime());
    tick();
    // Replaces the recorded texts that time points into, so that pointer must not be used from
    // here on.
    canvas = record();
    EXPECT_EQ(canvas.text("4:32"), nullptr);
    EXPECT_NE(canvas.symbol("lock.fill"), nullptr);
}

TEST_F(Drawing, ActivitiesWithoutATimeShowTheirCount) {
    view.presented = true;
    // A single activity without a time gives a bullet instead of the number 1.
    view.activities = {external("a", "A")};
    settle();
    EXPECT_EQ(record().textContents(), std::vector<std::string>{"•"});
    // The time shown would be that of the first activity. Here the timer comes third, so the count
    // of three appears instead. No settling is needed, as the next drawing reads the new list.
    view.activities = {external("a", "A"), external("b", "B"), runningTimer("t", "Tea", 60)};
    EXPECT_EQ(record().textContents(), std::vector<std::string>{"3"});
}

TEST_F(Drawing, AnAlertSymbolShowsBesideTheNotchWithADot) {
    view.alert = NotchAlert("AirPods Pro", "Connected", "headphones", platform.clock.now(), false);
    // The timer would fill both sides of the notch by itself. The alert's symbol takes the left
    // side and the dot replaces the countdown on the right.
    view.activities = {runningTimer("t1", "Tea", 60)};
    view.presented = true;
    settle();
    RecordingCanvas canvas = record();
    ASSERT_NE(canvas.symbol("headphones"), nullptr);
    EXPECT_EQ(canvas.symbol("headphones")->size, 14);
    EXPECT_EQ(canvas.symbol("timer"), nullptr);
    EXPECT_TRUE(canvas.texts.empty());
    for (const double scale : {1.0, 2.0}) {
        const auto picture = render(scale);
        // Half of the dot's 4 points added to its corner gives its centre, (342, 16).
        EXPECT_TRUE(isWhite(at(*picture, 342, 16))); // the 4-point dot at (340, 14)
    }
    view.showUnlock(platform.clock.mediaTime());
    tick();
    EXPECT_FALSE(isWhite(at(*render(2), 342, 16)));
}

TEST_F(Drawing, ADotTellsThatActivitiesWaitBehindTheMedia) {
    // Set before the call, which leaves the activities alone. The dot lies between the notch and
    // the bars, whose square begins at x = 324.
    view.activities = {runningTimer("t1", "Tea", 60)};
    compactWith(withArtwork(spotifyItem("s", false)));
    for (const double scale : {1.0, 2.0}) {
        const auto picture = render(scale);
        EXPECT_TRUE(isWhite(at(*picture, 319, 16))); // at (317, 14)
    }
    view.activities.clear();
    EXPECT_LT(at(*render(2), 319, 16).red, 0.1);
}

TEST_F(Drawing, TheMediaSectionShowsTitlesTimesAndOuterIcons) {
    expandedWith(withArtwork(spotifyItem("s", false, 200, 150)));
    const RecordingCanvas canvas = record();
    // Header centre at 60, track at 117.
    const RecordingCanvas::Text* title = canvas.text("Midnight City");
    ASSERT_NE(title, nullptr);
    // The title ends at 41.5 + 20 = 61.5, exactly where the artist's line begins.
    EXPECT_EQ(title->rect, (Rect{100, 41.5, 255, 20}));
    EXPECT_EQ(title->style.font.size, 15);
    EXPECT_EQ(canvas.text("M83")->rect, (Rect{100, 61.5, 255, 17}));
    EXPECT_EQ(canvas.text("M83")->style.color, Color::grey(0.68));
    EXPECT_EQ(canvas.text("0:50")->rect, (Rect{20, 112, 43, 15}));
    // The sign is the true minus, U+2212. A search with a plain hyphen would find nothing.
    const RecordingCanvas::Text* remaining = canvas.text("\u22122:30");
    ASSERT_NE(remaining, nullptr);
    EXPECT_EQ(remaining->rect, (Rect{364, 112, 44, 15}));
    EXPECT_EQ(remaining->style.alignment, platform::TextAlignment::right);
    EXPECT_TRUE(remaining->style.font.monospacedDigits);
    ASSERT_NE(canvas.symbol("arrow.up.right.square"), nullptr);
    EXPECT_EQ(canvas.symbol("arrow.up.right.square")->center, (Point{72, 157}));
    ASSERT_NE(canvas.symbol("laptopcomputer"), nullptr);
    EXPECT_EQ(canvas.symbol("laptopcomputer")->center, (Point{356, 157}));
    EXPECT_EQ(canvas.symbol("laptopcomputer")->colors,
              (std::vector<Color>{Color::white(), Color{0.39, 0.39, 0.39, 1}}));
    // The transport glyphs are child views drawn over the panel.
    EXPECT_NE(canvas.symbol("play.fill"), nullptr);

    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        const auto picture = render(scale);
        // The track starts at x = 65 and is 298 wide. 50 of 200 seconds fill a quarter of it, up
        // to 139.5, so the probe at 0.2 is in the white part and the one at 0.3 beyond it. The
        // lower limit below shows that the rest is drawn dim and not left black.
        EXPECT_TRUE(isWhite(at(*picture, 65 + 298 * 0.2, 119.5))); // a quarter played
        EXPECT_LT(at(*picture, 65 + 298 * 0.3, 119.5).red, 0.3);   // the dim rest of the track
        EXPECT_GT(at(*picture, 65 + 298 * 0.3, 119.5).red, 0.05);
    }
}

TEST_F(Drawing, AnItemWithoutDurationShowsNoTimesOrTrack) {
    expandedWith(withArtwork(spotifyItem("s", false, 0, 0)));
    const RecordingCanvas canvas = record();
    // The full list is compared, so a time text of any wording would fail here.
    EXPECT_EQ(canvas.textContents(), (std::vector<std::string>{"Midnight City", "M83"}));
    EXPECT_NE(canvas.symbol("laptopcomputer"), nullptr);
    // Below 0.02 is panel black; the dim track would be above 0.05.
    EXPECT_LT(at(*render(2), 65 + 10, 119.5).red, 0.02);
}

TEST_F(Drawing, AtTheEndTheTrackIsFullAndNothingRemains) {
    expandedWith(withArtwork(spotifyItem("s", false, 200, 0)));
    EXPECT_NE(record().text("\u22120:00"), nullptr);
    // One point short of the track's end at 65 + 298 = 363.
    EXPECT_TRUE(isWhite(at(*render(2), 362, 119.5)));
}

TEST_F(Drawing, TheBubbleShowsTheTimeUnderThePointerAndStaysOnTheTrack) {
    expandedWith(withArtwork(spotifyItem("s", false, 200, 150)));
    // Half a point into the track is 0.5 / 298 of 200 seconds, about a third of a second, and
    // reads 0:00. Centred on the pointer, the 48-point bubble would stick out to the left, so it
    // is held at the track's start, x = 65.
    tick({65.5, 119}); // the very left of the track
    RecordingCanvas canvas = record();
    const RecordingCanvas::Text* bubble = canvas.text("0:00");
    ASSERT_NE(bubble, nullptr);
    EXPECT_EQ(bubble->rect, (Rect{65, 96, 48, 18}));
    EXPECT_EQ(bubble->style.alignment, platform::TextAlignment::center);
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        const auto picture = render(scale);
        EXPECT_NEAR(at(*picture, 66, 100).red, 0.18, 0.02);         // the bubble
        // Hovering moves the bubble and leaves the knob at the real position.
        EXPECT_TRUE(isWhite(at(*picture, 65 + 298 * 0.25, 119.5))); // the knob at 0:50
    }

    // Dragging moves the knob and the bubble together.
    view.mouseDown({65 + 298 * 0.75, 119});
    canvas = record();
    EXPECT_NE(canvas.text("2:30"), nullptr); // in the bubble and as elapsed time
    EXPECT_EQ(canvas.text("2:30")->rect, (Rect{20, 112, 43, 15}));
    EXPECT_EQ(canvas.texts.back().text, "\u22120:50");
}

TEST_F(Drawing, AlertsWithASymbolGetACardAndPlainOnesTwoCentredLines) {
    view.alert = NotchAlert("AirPods Pro", "Connected", "headphones", platform.clock.now(), false);
    expandedWith(std::nullopt);
    RecordingCanvas canvas = record();
    EXPECT_EQ(canvas.text("AirPods Pro")->rect, (Rect{53, 50, 341, 17}));
    EXPECT_EQ(canvas.text("Connected")->rect, (Rect{53, 66, 341, 15}));
    // The alert's symbol beside the card's text (the compact one beside the notch is faded).
    bool inCard = false;
    // Two symbols may carry this name, so all are searched, and the place and size 13 pick out the
    // card's own; the compact one has size 14.
    for (const auto& symbol : canvas.symbols)
        inCard |=
            symbol.name == "headphones" && symbol.center == Point{36, 64} && symbol.size == 13;
    EXPECT_TRUE(inCard);
    // An alert is not "nothing": no empty-state message.
    EXPECT_EQ(canvas.text("Nothing active"), nullptr);
    for (const double scale : {1.0, 2.0})
        EXPECT_NEAR(at(*render(scale), 30, 50).red, 0.085, 0.01);

    // No symbol means no card. The lines span 17 to 411, centred on 214, and the point that showed
    // the card's lighter grey above is panel black again.
    view.alert = NotchAlert("Timer finished", "Tea", std::nullopt, platform.clock.now(), false);
    settle();
    canvas = record();
    const RecordingCanvas::Text* title = canvas.text("Timer finished");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->rect, (Rect{17, 47, 394, 23}));
    EXPECT_EQ(title->style.alignment, platform::TextAlignment::center);
    EXPECT_EQ(title->style.font.size, 16);
    EXPECT_EQ(canvas.text("Tea")->rect, (Rect{17, 70, 394, 15}));
    for (const double scale : {1.0, 2.0})
        EXPECT_TRUE(isPanelBlack(at(*render(scale), 30, 50)));
}

TEST_F(Drawing, ActivityRowsShowSymbolTitleSubtitleAndControls) {
    view.alert.reset();
    expandedWith(std::nullopt, {runningTimer("t1", "Tea", 1, 300), external("up", "Upload", 0.5)});
    // Moved on after the panel settled, so the finished state comes from the clock at the time of
    // drawing, not from a new list of activities.
    platform.clock.advance(2); // the timer finishes
    const RecordingCanvas canvas = record();
    // Rows at 46 and 92.
    EXPECT_EQ(canvas.symbol("bell.fill")->center, (Point{37, 67}));
    // Rows are 46 points apart, so what sits at 67 in the first row sits at 113 in the second.
    EXPECT_EQ(canvas.symbol("bolt.horizontal.circle")->center, (Point{37, 113}));
    EXPECT_EQ(canvas.text("Tea")->rect, (Rect{55, 51, 269, 17}));
    EXPECT_EQ(canvas.text("Timer finished")->rect, (Rect{55, 67, 271, 16}));
    EXPECT_EQ(canvas.text("Uploading")->rect, (Rect{55, 113, 271, 16}));
    // A finished timer has no play/pause glyph, but every row can be dismissed.
    EXPECT_EQ(canvas.symbol("pause.fill"), nullptr);
    EXPECT_EQ(canvas.symbol("play.fill"), nullptr);
    // Counted by hand, because a lookup by name gives a single symbol and could not show that both
    // rows have one.
    int crosses = 0;
    for (const auto& symbol : canvas.symbols)
        crosses += symbol.name == "xmark";
    EXPECT_EQ(crosses, 2);
    // Upload's half-done progress line under its row.
    const auto picture = render(2);
    // The line starts at x = 57 and is 259 wide. Half done ends it near 186.5, between the probes
    // at about 160.6 and 212.4.
    EXPECT_TRUE(isWhite(at(*picture, 57 + 259 * 0.4, 92 + 38.75)));
    EXPECT_LT(at(*picture, 57 + 259 * 0.6, 92 + 38.75).red, 0.3);
}

TEST_F(Drawing, RunningAndPausedTimersShowTheirToggleGlyph) {
    expandedWith(std::nullopt, {runningTimer("t1", "Tea", 100), pausedTimer("t2", "Eggs", 30)});
    const RecordingCanvas canvas = record();
    // Both glyphs share x = 355, and the row tells them apart: the running timer offers pause, the
    // paused one play.
    EXPECT_EQ(canvas.symbol("pause.fill")->center, (Point{355, 67}));
    EXPECT_EQ(canvas.symbol("play.fill")->center, (Point{355, 113}));
}

TEST_F(Drawing, ThePagerReadsPageOverPages) {
    std::vector<LiveActivity> five;
    for (const char* id : {"a", "b", "c", "d", "e"})
        five.push_back(external(id, id));
    // Pages count from 0 and hold two activities, so five make three pages and page 1 reads "2 /
    // 3" and shows c and d.
    view.page = 1;
    expandedWith(std::nullopt, five);
    RecordingCanvas canvas = record();
    const RecordingCanvas::Text* pager = canvas.text("2 / 3");
    ASSERT_NE(pager, nullptr);
    // Two rows from 46: the pager line starts at 138.
    EXPECT_EQ(pager->rect, (Rect{153, 144, 122, 15}));
    EXPECT_EQ(canvas.symbol("chevron.left")->center, (Point{35, 151}));
    EXPECT_EQ(canvas.symbol("chevron.right")->center, (Point{393, 151}));
    EXPECT_NE(canvas.text("c"), nullptr);
    EXPECT_NE(canvas.text("d"), nullptr);
    EXPECT_EQ(canvas.text("a"), nullptr);

    // Keeps a and b, which fit on one page, so the arrows and the page text have to go.
    view.activities.erase(view.activities.begin() + 2, view.activities.end());
    view.page = 0;
    settle();
    canvas = record();
    EXPECT_EQ(canvas.symbol("chevron.left"), nullptr);
    // Searches for the separator, so a page text with any numbers is found.
    for (const auto& text : canvas.texts)
        EXPECT_EQ(text.text.find(" / "), std::string::npos);
}

TEST_F(Drawing, AnEmptyOpenPanelSaysNothingIsActive) {
    expandedWith(std::nullopt);
    const RecordingCanvas canvas = record();
    EXPECT_EQ(canvas.text("Nothing active")->rect, (Rect{20, 50, 388, 21}));
    EXPECT_EQ(canvas.text("Play something, or right-click to start a timer.")->rect,
              (Rect{20, 71, 388, 18}));
    const auto picture = render(2);
    // Letters leave gaps, so one fixed point could miss them. The brightest pixel along the
    // heading's row is taken instead.
    double brightest = 0;
    for (double x = 170; x < 260; x += 0.5)
        brightest = std::max(brightest, at(*picture, x, 60).red);
    EXPECT_GT(brightest, 0.8); // the heading is legible white text
}

TEST_F(Drawing, TheCompactPanelPaintsNoOpenContent) {
    view.activities = {runningTimer("t1", "Tea", 60)};
    compactWith(withArtwork(spotifyItem()));
    const RecordingCanvas canvas = record();
    // The timer would have a row with title and time in the open panel. No text and no shadow
    // shows that the open content is skipped while the panel is compact.
    EXPECT_EQ(canvas.shadows, 0);
    EXPECT_TRUE(canvas.texts.empty());
}

} // namespace
} // namespace notch_test

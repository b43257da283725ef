/*
 * Pins down the rectangles and heights NotchLayout derives, in a space 428 wide whose centre line
 * is x 214. withContent varies what is listed and leaves the springs at their defaults; withMotion
 * sets the springs instead. Most tests run a table of cases against literal numbers. No time
 * passes here: a spring is simply placed at the position under test.
 */
#include "notch/NotchLayout.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Pages count from 0 and hold two rows, so five activities leave one row for page 2.
NotchLayout withContent(bool media, bool alert, int activities, int page = 0,
                        double barHeight = 32) {
    NotchLayout layout;
    layout.geometry = NotchGeometry(180, barHeight, true);
    layout.hasMedia = media;
    layout.hasAlert = alert;
    layout.activityCount = activities;
    layout.page = page;
    return layout;
}

// The bar stays 32 high, so a smaller height probes the lower limit; without a notch, no width
// remains at presence 0.
NotchLayout withMotion(double presence, double openness, double height = 32, bool hasNotch = true) {
    NotchLayout layout;
    layout.geometry = NotchGeometry(180, 32, hasNotch);
    layout.motion.presence = SpringValue(presence);
    layout.motion.openness = SpringValue(openness);
    layout.motion.height = SpringValue(height);
    return layout;
}

// Header, progress bar, transport line and menu anchor are checked as fixed offsets from
// mediaRowY; at 24 their y values are 60, 117, 157 and 178.
TEST(NotchLayout, MediaRowSitsBelowTheBarOrTheAlert) {
    struct Case {
        const char* name;
        bool media, alert;
        double barHeight, mediaRowY;
    };
    // A bar of 32 puts the media row at 24, 8 above its lower edge; a bar of 20 would give 12, so
    // the floor of 16 applies.
    const Case cases[] = {
        {"media", true, false, 32, 24},
        {"media under a short bar stops at the floor", true, false, 20, 16},
        {"no media", false, false, 32, 46},
        {"alert pushes media down", true, true, 32, 92},
        {"alert without media", false, true, 32, 92},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NotchLayout layout = withContent(c.media, c.alert, 0, 0, c.barHeight);
        EXPECT_EQ(layout.mediaRowY(), c.mediaRowY);
        EXPECT_EQ(layout.headerMidY(), c.mediaRowY + 36);
        EXPECT_EQ(layout.progressBounds(), (Rect{65, c.mediaRowY + 93, 298, 5}));
        EXPECT_EQ(layout.transportY(), c.mediaRowY + 133);
        EXPECT_EQ(layout.soundMenuAnchor(), (Point{356, c.mediaRowY + 154}));
    }
}

// Below the content above them, rows add 10 plus 46 each, and more than two activities add 26 for
// the pager: media with five gives 197 + 10 + 92 + 26 = 325.
TEST(NotchLayout, ContentHeightFitsWhatIsListed) {
    struct Case {
        const char* name;
        bool media, alert;
        int activities, page;
        double height;
    };
    // A page past the end still pays 53 for the empty message and 26 for the pager, 131 in all; an
    // alert alone pays neither.
    const Case cases[] = {
        {"media only", true, false, 0, 0, 197},
        {"media and two activities", true, false, 2, 0, 299},
        {"media and five activities", true, false, 5, 0, 325},
        {"nothing at all", false, false, 0, 0, 105},
        {"one activity", false, false, 1, 0, 108},
        {"page 1 of five still has two rows", true, false, 5, 1, 325},
        {"page 2 of five has one row", true, false, 5, 2, 24 + 14 + 159 + 56 + 26},
        {"a page past the end lists nothing", false, false, 3, 2, 46 + 6 + 53 + 26},
        {"an alert replaces the empty message", false, true, 0, 0, 92 + 6},
        {"alert and media", true, true, 0, 0, 92 + 14 + 159},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(withContent(c.media, c.alert, c.activities, c.page).contentHeight(), c.height);
    }
}

// Presence widens the notch to the compact width, and openness widens that to 428. Half presence
// gives 180 + 0.5 × 92 = 226. Openness above 1 is kept, so the opening bounce shows, while
// negative values count as 0.
TEST(NotchLayout, VisibleFrameGrowsFromNotchToCompactToFullWidth) {
    struct Case {
        const char* name;
        NotchLayout layout;
        double width;
    };
    const Case cases[] = {
        {"hidden is the notch", withMotion(0, 0), 180},
        {"hidden without a notch is nothing", withMotion(0, 0, 32, false), 0},
        {"presented", withMotion(1, 0), 272},
        {"half presented", withMotion(0.5, 0), 226},
        {"presented without a notch", withMotion(1, 0, 32, false), 272},
        {"expanded", withMotion(1, 1), 428},
        {"opening bounce widens past full", withMotion(1, 1.1), 272 + 1.1 * 156},
        {"undershooting presence and openness clamp at 0", withMotion(-0.1, -0.2), 180},
        {"expanded but not presented shrinks to the notch", withMotion(0, 1), 180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rect frame = c.layout.visibleFrame();
        EXPECT_DOUBLE_EQ(frame.width, c.width);
        EXPECT_DOUBLE_EQ(frame.midX(), 214);
        EXPECT_EQ(frame.y, 0);
    }
    EXPECT_EQ(withMotion(1, 1).visibleFrame(), (Rect{0, 0, 428, 32}));
    EXPECT_GT(withMotion(1, 1.1).visibleFrame().width, 428);
}

TEST(NotchLayout, VisibleHeightNeverDropsBelowTheBar) {
    EXPECT_EQ(withMotion(1, 1, 299).visibleFrame().height, 299);
    EXPECT_EQ(withMotion(1, 1, 310).visibleFrame().height, 310);
    EXPECT_EQ(withMotion(1, 0, 28).visibleFrame().height, 32);
}

// Lost presence shifts the compact square toward the centre line by up to 46, half of the 92 that
// the compact bar adds to the notch. Placement then blends that square into the open one.
TEST(NotchLayout, MediaFrameMovesBetweenItsPlacesAndTowardTheNotch) {
    const NotchGeometry geometry;
    const Rect left = geometry.artwork(); // (84, 6, 20, 20)
    const Rect right = geometry.wave();   // (324, 6, 20, 20)
    const Rect open{20, 50, 64, 64};
    struct Case {
        const char* name;
        double placement, presence;
        Rect from, expected;
    };
    // Only placement may run past 1: at 1.25 the x is 84 − 1.25 × 64 = 4 and the side 20 + 1.25 ×
    // 44 = 75.
    const Case cases[] = {
        {"compact and presented", 0, 1, left, left},
        {"hidden: left side moves right", 0, 0, left, {130, 6, 20, 20}},
        {"hidden: right side moves left", 0, 0, right, {278, 6, 20, 20}},
        {"half presented", 0, 0.5, left, {107, 6, 20, 20}},
        {"negative presence counts as hidden", 0, -0.2, left, {130, 6, 20, 20}},
        {"presence overshoot does not shift", 0, 1.2, left, left},
        {"open", 1, 1, left, open},
        {"halfway", 0.5, 1, left, {52, 28, 42, 42}},
        {"negative placement stays compact", -0.3, 1, left, left},
        {"placement overshoot extrapolates", 1.25, 1, left, {4, 61, 75, 75}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NotchLayout layout;
        layout.motion.mediaPlacement = SpringValue(c.placement);
        layout.motion.presence = SpringValue(c.presence);
        EXPECT_EQ(layout.mediaFrame(c.from, open), c.expected);
    }
}

// Placement alone does not move the hit area; without media it stays beside the notch. With media
// it is centred on the header line, 60, so its top is 60 − 15.5.
TEST(NotchLayout, PlaybackHitAreaFollowsTheMedia) {
    NotchLayout layout = withContent(false, false, 0);
    layout.motion.presence = SpringValue(1);
    layout.motion.mediaPlacement = SpringValue(1);
    EXPECT_EQ(layout.playbackHitArea(), (Rect{318.5, 0, 31, 32}));

    layout.hasMedia = true;
    EXPECT_EQ(layout.playbackHitArea(), (Rect{367, 24 + 36 - 15.5, 31, 31}));
    layout.motion.mediaPlacement = SpringValue(0);
    EXPECT_EQ(layout.playbackHitArea(), (Rect{318.5, 0, 31, 32}));
}

// Both limits are strict, 0.005 for presence and 0.75 above the bar for height, so a spring almost
// at rest already counts as hidden or compact.
TEST(NotchLayout, PresentingAndAboveCompactHeightHaveSmallMargins) {
    struct Case {
        double presence, height;
        bool presenting, aboveCompact;
    };
    const Case cases[] = {
        {0.005, 32.75, false, false},
        {0.0051, 32.76, true, true},
        {1, 32, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.presence) + " " + std::to_string(c.height));
        const NotchLayout layout = withMotion(c.presence, 0, c.height);
        EXPECT_EQ(layout.isPresenting(), c.presenting);
        EXPECT_EQ(layout.isAboveCompactHeight(), c.aboveCompact);
    }
}

} // namespace

// The slots lie 71 apart around 214, and a button reaches 24 above and below the transport line.
// withContent can still be used here, since the names of an unnamed namespace stay visible to the
// end of the translation unit.
TEST(NotchLayout, TransportGlyphsSitOnTheirButtonsOnceTheMediaRowHasDropped) {
    using Slot = NotchLayout::TransportSlot;
    struct Case {
        Slot slot;
        double x;
    };
    const Case cases[] = {{Slot::openPlayer, 72},
                          {Slot::back, 143},
                          {Slot::playPause, 214},
                          {Slot::forward, 285},
                          {Slot::soundControls, 356}};
    NotchLayout layout = withContent(true, false, 0); // transport line at 157
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        layout.motion.mediaPlacement = SpringValue(1);
        const Rect button = layout.transportButton(c.slot);
        EXPECT_EQ(button, (Rect{c.x - 25, 133, 50, 48}));
        const Rect glyph = layout.transportGlyph(c.slot);
        EXPECT_EQ((Point{glyph.midX(), glyph.midY()}), (Point{button.midX(), button.midY()}));
        // Still beside the notch, the glyph rides 26 points above its button.
        layout.motion.mediaPlacement = SpringValue(-0.2);
        EXPECT_EQ(layout.transportGlyph(c.slot).midY(), button.midY() - 26);
    }
    EXPECT_EQ(layout.soundMenuAnchor().x, layout.transportButton(Slot::soundControls).midX());
}

// Under media the rows start at mediaRowY + 159. One row of 46 puts what follows at 183 + 46 =
// 229; a page outside the list, negative or too high, shows no rows, so both positions coincide.
TEST(NotchLayout, ActivityRowsAndThePagerFollowWhatThePageLists) {
    struct Case {
        const char* name;
        bool media;
        int activities, page, shown;
        double firstRowY, belowRowsY;
    };
    const Case cases[] = {
        {"two of three, under media", true, 3, 0, 2, 183, 275},
        {"the last of three", true, 3, 1, 1, 183, 229},
        {"a page past the end", false, 3, 5, 0, 46, 46},
        {"a negative page", false, 3, -1, 0, 46, 46},
        {"one alone", false, 1, 0, 1, 46, 92},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NotchLayout layout = withContent(c.media, false, c.activities, c.page);
        EXPECT_EQ(layout.activityRowsShown(), c.shown);
        EXPECT_EQ(layout.activityRowY(0), c.firstRowY);
        EXPECT_EQ(layout.belowRowsY(), c.belowRowsY);
        // The pager rectangles are defined even for a single activity, so the caller has to decide
        // whether to offer them.
        EXPECT_EQ(layout.previousPageButton(), (Rect{17, c.belowRowsY + 1, 35, 24}));
        EXPECT_EQ(layout.nextPageButton(), (Rect{376, c.belowRowsY + 1, 35, 24}));
    }
}

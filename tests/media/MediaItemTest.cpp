/*
 * Checks what MediaItem derives from its fields: whether it is browser audio, whether it can seek
 * and which skip button stands on each side. A table holds the inputs and expected answers,
 * makeItem turns a row into an item, and the single test goes through the rows. The constants
 * stand above the table because it copies them while the file's globals are initialised from top
 * to bottom.
 */
#include "model/MediaItem.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// The fields up to desktop are inputs and the rest are expected results. Rows are filled by
// position, so a new field must be added to each row at the same place.
struct ItemCase {
    const char* name;
    std::string bundle;
    double duration;
    std::optional<MediaItem::YouTubeNavigation> youtube;
    std::optional<DesktopMedia::Controls> desktop;
    bool browserAudio;
    bool seekable;
    // An empty value means that side has no button.
    std::optional<SkipControl> left;
    std::optional<SkipControl> right;
};

// What the table does not vary is fixed here, with playing and canControl true, so a differing
// result comes from the bundle, the duration or the two sets of controls.
MediaItem makeItem(const ItemCase& c) {
    return MediaItem{.identity = "id",
                     .bundle = c.bundle,
                     .title = "Title",
                     .subtitle = "Subtitle",
                     .duration = c.duration,
                     .playing = true,
                     .canControl = true,
                     .youtube = c.youtube,
                     .desktop = c.desktop};
}

// NaN fails every ordered comparison and infinity passes "greater than zero", so a plain sign
// check would not treat both as unusable durations.
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();
// The track, item and video versions share their symbols and differ only in the label.
const SkipControl previousTrack{"backward.fill", "Previous track"};
const SkipControl nextTrack{"forward.fill", "Next track"};
const SkipControl previousItem{"backward.fill", "Previous item"};
const SkipControl nextItem{"forward.fill", "Next item"};
const SkipControl previousVideo{"backward.fill", "Previous video"};
const SkipControl nextVideo{"forward.fill", "Next video"};
const SkipControl back10{"gobackward.10", "Skip back 10 seconds"};
const SkipControl forward10{"goforward.10", "Skip forward 10 seconds"};
const SkipControl back15{"gobackward.15", "Skip back 15 seconds"};
const SkipControl forward30{"goforward.30", "Skip forward 30 seconds"};

// Seeking needs a finite duration above zero, but that is not enough: Firefox with 120 seconds and
// Rhythmbox with 240 cannot seek. In Controls the order is seek, previous, next, so {false, false,
// true} leaves VLC with just a next button. A video lacking a neighbour falls back to ten seconds
// if it can seek, while IINA gets no button there. Podcasts keeps 15 and 30 seconds even with
// duration 0.
const ItemCase cases[] = {
    {"spotify with duration",
     "com.spotify.client",
     200,
     {},
     {},
     false,
     true,
     previousTrack,
     nextTrack},
    {"spotify without duration",
     "com.spotify.client",
     0,
     {},
     {},
     false,
     false,
     previousTrack,
     nextTrack},
    {"podcasts always skip by time",
     "com.apple.podcasts",
     1800,
     {},
     {},
     false,
     true,
     back15,
     forward30},
    {"podcasts with desktop controls still skip by time",
     "com.apple.podcasts",
     0,
     {},
     DesktopMedia::Controls{true, true, true},
     false,
     false,
     back15,
     forward30},
    {"negative duration", "com.spotify.client", -5, {}, {}, false, false, previousTrack, nextTrack},
    {"infinite duration", "com.apple.podcasts", inf, {}, {}, false, false, back15, forward30},
    {"nan duration", "com.spotify.client", nan, {}, {}, false, false, previousTrack, nextTrack},
    {"video with both neighbours",
     "com.google.Chrome",
     300,
     MediaItem::YouTubeNavigation{true, true},
     {},
     false,
     true,
     previousVideo,
     nextVideo},
    {"video without next falls back to ten seconds",
     "com.google.Chrome",
     300,
     MediaItem::YouTubeNavigation{true, false},
     {},
     false,
     true,
     previousVideo,
     forward10},
    {"video without neighbours",
     "com.google.Chrome",
     300,
     MediaItem::YouTubeNavigation{false, false},
     {},
     false,
     true,
     back10,
     forward10},
    {"live video without duration has no buttons",
     "com.google.Chrome",
     0,
     MediaItem::YouTubeNavigation{false, false},
     {},
     false,
     false,
     std::nullopt,
     std::nullopt},
    {"chrome without bridge is browser audio",
     "com.google.Chrome",
     0,
     {},
     {},
     true,
     false,
     std::nullopt,
     std::nullopt},
    {"firefox is browser audio",
     "org.mozilla.firefox",
     120,
     {},
     {},
     true,
     false,
     std::nullopt,
     std::nullopt},
    {"music with controls",
     "com.apple.Music",
     240,
     {},
     DesktopMedia::Controls{true, true, true},
     false,
     true,
     previousTrack,
     nextTrack},
    {"vlc cannot seek, no previous",
     "org.videolan.vlc",
     240,
     {},
     DesktopMedia::Controls{false, false, true},
     false,
     false,
     std::nullopt,
     nextItem},
    {"iina seeks without neighbours: no ten-second fallback",
     "com.colliderli.iina",
     240,
     {},
     DesktopMedia::Controls{true, false, false},
     false,
     true,
     std::nullopt,
     std::nullopt},
    {"iina with neighbours",
     "com.colliderli.iina",
     240,
     {},
     DesktopMedia::Controls{true, true, true},
     false,
     true,
     previousItem,
     nextItem},
    {"generic application",
     "org.gnome.Rhythmbox3",
     240,
     {},
     {},
     false,
     false,
     std::nullopt,
     std::nullopt},
};

TEST(MediaItem, DerivedControlsFollowPlayerAndNavigation) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MediaItem item = makeItem(c);
        EXPECT_EQ(item.isBrowserAudio(), c.browserAudio);
        EXPECT_EQ(item.supportsSeeking(), c.seekable);
        // true asks for the left, backward button and false for the right one.
        EXPECT_EQ(item.skipControl(true), c.left);
        EXPECT_EQ(item.skipControl(false), c.right);
    }
}

} // namespace

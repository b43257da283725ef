/*
 * Answers questions about a now-playing item from its fields alone: its comparison key, whether it
 * is plain browser sound, whether it can seek and which skip buttons it gets. Nothing is stored,
 * so each answer follows the fields as they stand. The skip choice goes by precedence, podcast,
 * bridged video, desktop controls, then Spotify, and falls back on the seek check for a video
 * without a neighbour.
 */
#include "model/MediaItem.h"

#include "model/PlayerBundles.h"

#include <cmath>

std::string MediaItem::key() const {
    return bundle + ":" + identity;
}

bool MediaItem::isBrowserAudio() const {
    // A browser read from the player it publishes is a player like any other.
    return !youtube && !desktop && PlayerBundles::browsers().contains(bundle);
}

bool MediaItem::supportsSeeking() const {
    // NaN would slip past `duration <= 0` alone, since comparisons with it are false.
    if (!std::isfinite(duration) || duration <= 0)
        return false;
    return bundle == PlayerBundles::spotify || bundle == PlayerBundles::podcast ||
           youtube.has_value() || (desktop && desktop->seek);
}

std::optional<SkipControl> MediaItem::skipControl(bool previous) const {
    if (bundle == PlayerBundles::podcast)
        return previous ? SkipControl{"gobackward.15", "Skip back 15 seconds"}
                        : SkipControl{"goforward.30", "Skip forward 30 seconds"};
    if (youtube) {
        if (previous ? youtube->previous : youtube->next)
            return previous ? SkipControl{"backward.fill", "Previous video"}
                            : SkipControl{"forward.fill", "Next video"};
        // A 300-second video with no next one gets the 10-second skip; with duration 0 it gets no
        // button.
        if (supportsSeeking())
            return previous ? SkipControl{"gobackward.10", "Skip back 10 seconds"}
                            : SkipControl{"goforward.10", "Skip forward 10 seconds"};
        return std::nullopt;
    }
    // Desktop controls decide alone here: a missing direction returns no button, whatever the
    // bundle.
    if (desktop) {
        if (!(previous ? desktop->previous : desktop->next))
            return std::nullopt;
        if (bundle == PlayerBundles::music)
            return previous ? SkipControl{"backward.fill", "Previous track"}
                            : SkipControl{"forward.fill", "Next track"};
        return previous ? SkipControl{"backward.fill", "Previous item"}
                        : SkipControl{"forward.fill", "Next item"};
    }
    if (bundle == PlayerBundles::spotify)
        return previous ? SkipControl{"backward.fill", "Previous track"}
                        : SkipControl{"forward.fill", "Next track"};
    return std::nullopt;
}

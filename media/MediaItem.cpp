/*
 * Holds what is shown of one player's media and derives from it which controls to offer. The
 * answers depend only on the item's own fields: the bundle, the duration, and the optional YouTube
 * and desktop details.
 */
#include "media/MediaItem.h"

#include "media/PlayerBundles.h"

#include <cmath>

MediaItem::MediaItem(std::string identity, std::string bundle, std::string title,
                     std::string subtitle, std::optional<std::string> artworkURL, double duration,
                     double remaining, bool playing, bool canControl, platform::ImageRef artwork,
                     std::optional<std::string> artworkResource, double playbackRate,
                     std::optional<YouTubeNavigation> youtube,
                     std::optional<DesktopMedia::Controls> desktop,
                     std::optional<std::string> localArtworkURL)
    : identity(std::move(identity)), bundle(std::move(bundle)), title(std::move(title)),
      subtitle(std::move(subtitle)), artworkURL(std::move(artworkURL)), duration(duration),
      remaining(remaining), playing(playing), canControl(canControl), artwork(std::move(artwork)),
      artworkResource(std::move(artworkResource)), playbackRate(playbackRate), youtube(youtube),
      desktop(desktop), localArtworkURL(std::move(localArtworkURL)) {}

bool MediaItem::isBrowserAudio() const {
    // A browser item with YouTube details is a known video, not mere browser audio.
    return !youtube && PlayerBundles::browsers().contains(bundle);
}

bool MediaItem::supportsSeeking() const {
    // The finiteness test is needed besides the comparison: NaN <= 0 is false, so NaN would
    // otherwise pass, as would infinity.
    if (!std::isfinite(duration) || duration <= 0)
        return false;
    return bundle == PlayerBundles::spotify || bundle == PlayerBundles::podcast ||
           youtube.has_value() || (desktop && desktop->seek);
}

// The first matching kind decides: podcast, YouTube, desktop player, then Spotify. An absent
// result means no button for that direction.
std::optional<SkipControl> MediaItem::skipControl(bool previous) const {
    if (bundle == PlayerBundles::podcast)
        return previous ? SkipControl{"gobackward.15", "Skip back 15 seconds"}
                        : SkipControl{"goforward.30", "Skip forward 30 seconds"};
    if (youtube) {
        // Each direction is judged alone. For a 300-second video with a next but no previous one,
        // forward gives "Next video" and back gives "Skip back 10 seconds".
        if (previous ? youtube->previous : youtube->next)
            return previous ? SkipControl{"backward.fill", "Previous video"}
                            : SkipControl{"forward.fill", "Next video"};
        // With YouTube details present, this comes down to a finite, positive duration.
        if (supportsSeeking())
            return previous ? SkipControl{"gobackward.10", "Skip back 10 seconds"}
                            : SkipControl{"goforward.10", "Skip forward 10 seconds"};
        return std::nullopt;
    }
    if (desktop) {
        // A desktop player that does not accept the direction gets no control, even if it can
        // seek; there is no fallback to timed skips.
        if (!(previous ? desktop->previous : desktop->next))
            return std::nullopt;
        if (bundle == PlayerBundles::music)
            return previous ? SkipControl{"backward.fill", "Previous track"}
                            : SkipControl{"forward.fill", "Next track"};
        return previous ? SkipControl{"backward.fill", "Previous item"}
                        : SkipControl{"forward.fill", "Next item"};
    }
    // Spotify offers both directions without any flag to consult, unless desktop details were set
    // and decided above.
    if (bundle == PlayerBundles::spotify)
        return previous ? SkipControl{"backward.fill", "Previous track"}
                        : SkipControl{"forward.fill", "Next track"};
    // Items of other kinds, such as plain browser audio, have no skip controls.
    return std::nullopt;
}

#pragma once

#include "media/MediaItem.h"
#include "media/PlayerBundles.h"
#include "platform/Accessibility.h"
#include "platform/URLLoading.h"
#include "platform/Workspace.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

class ChromeMedia;

// Finds the one item the notch should show now. Every call except trusted() runs on the media
// queue, so the fields need no lock.
class MediaSource {
public:
    // The kinds of Spotify item whose artwork the web service knows.
    static constexpr std::array<std::string_view, 4> spotifyArtworkKinds = {"track", "episode",
                                                                            "album", "show"};

    // Where the artwork look-ups ask: the public services, or whatever a test points them at
    // (scheme, host and port, no path).
    struct ArtworkHosts {
        std::string spotifyWeb = "https://open.spotify.com";
        std::string itunesSearch = "https://itunes.apple.com";
    };
    // Called once with the artwork URL found, or nothing: on the URL loader's thread, or at once
    // when the input is refused without asking; never after a cancellation.
    using ArtworkFound = std::function<void(std::optional<std::string>)>;

    // The cover of a Spotify item ("spotify:track:<22-character id>"), from Spotify's oEmbed
    // service. Only "https" thumbnails count.
    static void findSpotifyArtwork(const std::string& resource,
                                   platform::CancellationRef cancellation, ArtworkFound found,
                                   const ArtworkHosts& hosts);
    // The artwork of the podcast episode titled `term`, from the iTunes search: the first result
    // with that title in any letter case, at the largest size it offers.
    static void findFallbackArtwork(const std::string& term, platform::CancellationRef cancellation,
                                    ArtworkFound found, const ArtworkHosts& hosts);
    // The country the iTunes search is asked for: the region of the locale
    // ("en_GB.UTF-8" → "GB"), or "US" when it names none.
    static std::string searchCountry(std::string_view localeName);

    // Makes the browser service without starting it: only the application opens its port.
    MediaSource();
    ~MediaSource();
    MediaSource(const MediaSource&) = delete;
    MediaSource& operator=(const MediaSource&) = delete;

    // The item of the player that should be shown now, or nothing; remembers its player.
    std::optional<MediaItem> read();

    // Whether this program may read other applications' interfaces.
    static bool trusted();

    // The item for any application known only to produce sound (or to have done so).
    std::optional<MediaItem> genericPlayer(const platform::RunningApplication& application,
                                           bool playing);
    // The first enabled item of Podcasts' playback menu whose identifier is in the set.
    static platform::ElementRef
    podcastsControl(const platform::ElementRef& application,
                    const std::set<std::string, std::less<>>& identifiers);
    // Whether Podcasts runs and its play/pause menu item can be reached.
    bool canTogglePodcast();

    std::optional<MediaItem> readSpotify(const platform::RunningApplication& application,
                                         bool playing);
    std::optional<MediaItem> readPodcast(const platform::RunningApplication& application);

    std::shared_ptr<ChromeMedia> chrome;
    // Podcasts' shared container.
    std::string podcastGroup;
    std::optional<MediaItem> lastKnownPodcast;
    // The player of the item the last read returned.
    std::optional<std::string> lastPlayer;

private:
    std::optional<MediaItem> arbitrate();
};

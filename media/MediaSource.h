#pragma once

#include "media/PodcastWidget.h"
#include "media/SpotifyPlayback.h"
#include "model/MediaItem.h"
#include "model/PlaybackCommand.h"
#include "model/PlayerBundles.h"
#include "platform/Accessibility.h"
#include "platform/URLLoading.h"
#include "platform/Workspace.h"

#include <array>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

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

    // After a skip, reads look at Spotify's window this long for the new track, the first time
    // this soon.
    static constexpr double spotifyNavigationWindow = 2.5;
    static constexpr double spotifyNavigationFirstRead = 0.1;

    // What a seek achieved.
    struct SeekResult {
        enum class Kind { applied, needsPlayerWindow, unavailable };
        Kind kind = Kind::unavailable;
        double seconds = 0; // where the player now is, for `applied`

        static SeekResult applied(double seconds) { return {Kind::applied, seconds}; }
        static SeekResult needsPlayerWindow() { return {Kind::needsPlayerWindow, 0}; }
        static SeekResult unavailable() { return {Kind::unavailable, 0}; }
        // "applied", "needsPlayerWindow" or "unavailable".
        std::string_view name() const;
        friend bool operator==(const SeekResult&, const SeekResult&) = default;
    };

    // A Podcasts episode as its library knows it.
    struct Episode {
        std::string title;
        std::string show;
        std::optional<std::string> artwork; // an https URL
    };

    // The last Spotify state seen, and the process it belongs to.
    struct SpotifyState {
        pid_t pid = 0;
        SpotifyPlayback item;
    };
    // A skip that is not yet confirmed: reads look at Spotify's window until it is.
    struct SpotifyNavigation {
        pid_t pid = 0;
        std::optional<SpotifyPlayback> previous;
        double until = 0; // media clock
    };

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

    // ---- Spotify ----
    // A playback notification, decoded (`record` absent when it named no track).
    void receiveSpotify(std::optional<SpotifyPlayback> record, bool stopped);
    // Spotify's item from its last notification, or from its window when that is needed and
    // due; `playing` says whether Spotify is known to be making sound.
    std::optional<MediaItem> readSpotify(const platform::RunningApplication& application,
                                         bool playing);
    // The now-playing bar of Spotify's windows, read into a playback with the given play state.
    std::optional<SpotifyPlayback>
    spotifyWindowPlayback(const std::vector<platform::ElementRef>& windows, bool playing);

    // ---- Podcasts ----
    std::optional<MediaItem> readPodcast(const platform::RunningApplication& application);
    // The episode named by the widget's identifiers, from Podcasts' library.
    std::optional<Episode> loadEpisode(const std::map<std::string, std::string>& ids);
    // The widget's now-playing record from Podcasts' preferences; absent when there is none.
    std::optional<PodcastWidget> podcastWidget() const;
    // The content view of Podcasts' mini player.
    static platform::ElementRef podcastMiniPlayer(const platform::ElementRef& application);

    // ---- Control and seeking ----
    // Sends the command to the item's player; `play` is the wanted state of a toggle (absent:
    // the opposite of the item's). True when the command was delivered.
    bool control(const MediaItem& item, PlaybackCommand command, std::optional<bool> play);
    // Moves the item's player to `seconds`; `shouldContinue` turns false when the request has
    // gone stale and is asked between steps.
    SeekResult seek(const MediaItem& item, double seconds,
                    const std::function<bool()>& shouldContinue);
    // Brings the item's player to the front, starting it when it does not run. Main thread.
    static void openPlayer(const MediaItem& item);
    // Writes why a seek failed (with --diagnostics) and reports it unavailable.
    SeekResult seekDiagnostic(std::string_view message) const;

    // What the reads remember between calls; the setters are for tests that start from a state.
    // The player of the item the last read returned.
    const std::optional<std::string>& lastPlayer() const { return lastPlayer_; }
    void setLastPlayer(std::optional<std::string> bundle) { lastPlayer_ = std::move(bundle); }
    // The Podcasts episode shown last, kept while Podcasts runs.
    const std::optional<MediaItem>& lastKnownPodcast() const { return lastKnownPodcast_; }
    void setLastKnownPodcast(MediaItem item) { lastKnownPodcast_ = std::move(item); }
    const std::optional<SpotifyState>& spotifyPlayback() const { return spotifyPlayback_; }
    const std::optional<SpotifyNavigation>& spotifyNavigation() const { return spotifyNavigation_; }
    // Forgets Spotify's last notification and lets the next read walk its window at once.
    void forgetSpotifyState() {
        spotifyPlayback_.reset();
        nextSpotifyWindowRead_ = -std::numeric_limits<double>::infinity();
    }

    // The browser's media service; the application starts it.
    std::shared_ptr<ChromeMedia> chrome;
    // Podcasts' shared container.
    std::string podcastGroup;
    // Where seek failures are traced (the program's --diagnostics), from the media queue; null
    // for no trace.
    std::function<void(std::string_view)> trace;

private:
    std::optional<MediaItem> arbitrate();
    SeekResult seekSpotify(const platform::RunningApplication& application, double seconds,
                           const MediaItem& item, const std::function<bool()>& shouldContinue);
    SeekResult seekPodcast(const platform::RunningApplication& application, double seconds,
                           const MediaItem& item);

    // Touched only on the media queue.
    std::optional<std::pair<std::string, Episode>> episodeCache_;
    std::optional<MediaItem> lastKnownPodcast_;
    std::optional<SpotifyState> spotifyPlayback_;
    std::optional<SpotifyNavigation> spotifyNavigation_;
    // Pacing of the window walk, media clock.
    double nextSpotifyWindowRead_ = -std::numeric_limits<double>::infinity();
    std::optional<std::string> lastPlayer_;
};

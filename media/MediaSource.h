#pragma once

#include "media/PodcastReader.h"
#include "media/SpotifyPlayback.h"
#include "media/SpotifyReader.h"
#include "model/MediaItem.h"
#include "model/PlaybackCommand.h"
#include "model/PlayerBundles.h"
#include "platform/Accessibility.h"
#include "platform/URLLoading.h"
#include "platform/Workspace.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class ChromeMedia;

// Finds the one item the notch should show now: it owns the browser's media service and the
// Spotify and Podcasts readers, and arbitrates between them and the desktop players. Every call
// except trusted() runs on the media queue, so the fields need no lock.
class MediaSource {
public:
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

    // Makes the browser service without starting it: only the application opens its port.
    // Podcasts is read from its standard container.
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
    // Whether Podcasts runs and its play/pause menu item can be reached.
    bool canTogglePodcast() { return PodcastReader::canToggle(); }

    // ---- Spotify ----
    // A playback notification, decoded (`record` absent when it named no track).
    void receiveSpotify(std::optional<SpotifyPlayback> record, bool stopped) {
        spotify_.receive(std::move(record), stopped);
    }
    // Spotify's item from its reader, else Spotify as a generic player; `playing` says whether
    // Spotify is known to be making sound.
    std::optional<MediaItem> readSpotify(const platform::RunningApplication& application,
                                         bool playing);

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

    // The browser's media service; the application starts and stops it.
    const std::shared_ptr<ChromeMedia>& chrome() const { return chrome_; }
    // Where seek failures are traced (the program's --diagnostics), from the media queue; null
    // for no trace.
    void setTrace(std::function<void(std::string_view)> trace) { trace_ = std::move(trace); }
    // Reads Podcasts from another container (tests point it at one they made); forgets what
    // Podcasts' reader remembered.
    void setPodcastContainer(std::string container) {
        podcasts_ = PodcastReader(std::move(container));
    }

    // What the reads remember between calls; the setters are for tests that start from a state.
    // The player of the item the last read returned.
    const std::optional<std::string>& lastPlayer() const { return lastPlayer_; }
    void setLastPlayer(std::optional<std::string> bundle) { lastPlayer_ = std::move(bundle); }
    const SpotifyReader& spotify() const { return spotify_; }
    const PodcastReader& podcasts() const { return podcasts_; }
    void setLastKnownPodcast(MediaItem item) { podcasts_.setLastKnown(std::move(item)); }
    // Forgets Spotify's last notification and lets the next read walk its window at once.
    void forgetSpotifyState() { spotify_.forget(); }

private:
    std::optional<MediaItem> arbitrate();
    SeekResult seekSpotify(const platform::RunningApplication& application, double seconds,
                           const MediaItem& item, const std::function<bool()>& shouldContinue);
    SeekResult seekPodcast(const platform::RunningApplication& application, double seconds,
                           const MediaItem& item);

    std::shared_ptr<ChromeMedia> chrome_;
    std::function<void(std::string_view)> trace_;
    SpotifyReader spotify_;
    PodcastReader podcasts_;
    std::optional<std::string> lastPlayer_;
};

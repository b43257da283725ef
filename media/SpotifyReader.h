#pragma once

#include "media/SpotifyPlayback.h"
#include "model/MediaItem.h"
#include "platform/Accessibility.h"
#include "platform/Workspace.h"

#include <array>
#include <limits>
#include <optional>
#include <string_view>
#include <sys/types.h>
#include <vector>

// Spotify's item: its playback notifications, extrapolated, and its window's now-playing bar when
// no notification has been seen or a skip has not been confirmed yet. Used on the media queue
// only, so it needs no lock.
class SpotifyReader {
public:
    // The kinds of Spotify item whose artwork the web service knows.
    static constexpr std::array<std::string_view, 4> artworkKinds = {"track", "episode", "album",
                                                                     "show"};

    // After a skip, reads look at Spotify's window this long for the new track, the first time
    // this soon.
    static constexpr double navigationWindow = 2.5;
    static constexpr double navigationFirstRead = 0.1;

    // The last Spotify state seen, and the process it belongs to.
    struct State {
        pid_t pid = 0;
        SpotifyPlayback item;
    };
    // A skip that is not yet confirmed: reads look at Spotify's window until it is.
    struct Navigation {
        pid_t pid = 0;
        std::optional<SpotifyPlayback> previous;
        double until = 0; // media clock
    };

    // A playback notification, decoded (`record` absent when it named no track).
    void receive(std::optional<SpotifyPlayback> record, bool stopped);
    // Spotify's item from its last notification, or from its window when that is needed and
    // due; `playing` says whether Spotify is known to be making sound. Nothing when neither tells.
    std::optional<MediaItem> read(const platform::RunningApplication& application, bool playing);
    // The now-playing bar of Spotify's windows, read into a playback with the given play state.
    static std::optional<SpotifyPlayback>
    windowPlayback(const std::vector<platform::ElementRef>& windows, bool playing);

    // A skip was sent to Spotify's process: reads watch its window until the new item shows.
    void skipSent(pid_t pid);
    // The playback last seen for the process; null when none or another process's.
    const SpotifyPlayback* playbackOf(pid_t pid) const;
    // A seek moved the process's player to `seconds` just now.
    void seeked(pid_t pid, double seconds);

    const std::optional<State>& playback() const { return playback_; }
    const std::optional<Navigation>& navigation() const { return navigation_; }
    // Forgets the last notification and lets the next read walk the window at once.
    void forget() {
        playback_.reset();
        nextWindowRead_ = -std::numeric_limits<double>::infinity();
    }

private:
    std::optional<State> playback_;
    std::optional<Navigation> navigation_;
    // Pacing of the window walk, media clock.
    double nextWindowRead_ = -std::numeric_limits<double>::infinity();
};

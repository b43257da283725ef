#pragma once

#include "media/MediaItem.h"
#include "media/PlayerBundles.h"
#include "platform/Accessibility.h"
#include "platform/Workspace.h"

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

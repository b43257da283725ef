#pragma once

#include "media/PodcastLibrary.h"
#include "media/PodcastWidget.h"
#include "model/MediaItem.h"
#include "platform/Accessibility.h"
#include "platform/Workspace.h"

#include <functional>
#include <optional>
#include <set>
#include <string>

// Apple Podcasts' item: the now-playing record it keeps for its widget, its episode library, its
// playback menu and its mini player. Used on the media queue only, so it needs no lock.
class PodcastReader {
public:
    // Podcasts' shared container in the user's home directory.
    static std::string standardContainer();
    // Reads the widget's record and the library in `container`.
    explicit PodcastReader(std::string container);

    // The episode Podcasts shows, or the one shown last while it runs; nothing when nothing is
    // known and nothing sounds.
    std::optional<MediaItem> read(const platform::RunningApplication& application);
    // The widget's now-playing record from Podcasts' preferences; absent when there is none.
    std::optional<PodcastWidget> widget() const;

    // The first enabled item of Podcasts' playback menu whose identifier is in the set.
    static platform::ElementRef control(const platform::ElementRef& application,
                                        const std::set<std::string, std::less<>>& identifiers);
    // Whether Podcasts runs and its play/pause menu item can be reached.
    static bool canToggle();
    // The content view of Podcasts' mini player.
    static platform::ElementRef miniPlayer(const platform::ElementRef& application);

    // The episode shown last, kept while Podcasts runs.
    const std::optional<MediaItem>& lastKnown() const { return lastKnown_; }
    void setLastKnown(MediaItem item) { lastKnown_ = std::move(item); }
    // Podcasts quit: the next episode shown is read afresh.
    void forgetLastKnown() { lastKnown_.reset(); }

private:
    std::string container_;
    PodcastLibrary library_;
    std::optional<MediaItem> lastKnown_;
};

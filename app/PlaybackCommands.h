#pragma once

#include "media/MediaSource.h"
#include "model/MediaItem.h"
#include "model/PlaybackCommand.h"
#include "notch/NotchView.h"
#include "platform/Clock.h"
#include "platform/Dispatch.h"

#include <memory>
#include <optional>
#include <string>

// What the panel's transport buttons and scrubber do: commands and seeks go to the player on
// the media queue; the panel shows the expected outcome at once (an optimistic play/pause, the
// sought position) and the reads that follow confirm or correct it.
//
// Main thread only. Callbacks hold the commands weakly, so make them with make(); the host and
// the view must outlive them.
class PlaybackCommands : public std::enable_shared_from_this<PlaybackCommands> {
public:
    // A toggle shown before the player confirmed it is dropped this long after the press.
    static constexpr double toggleConfirmationWindow = 1.15;
    // A read counts as confirming a toggle only this long after the command was delivered, so
    // a read that started before the command cannot confirm it.
    static constexpr double confirmationDelay = 0.1;
    static constexpr double refreshAfterCommand = 0.13;
    // The sought position is shown this long after the player reported it.
    static constexpr double seekHold = 0.55;
    static constexpr double retryAfterOpeningPlayer = 0.4;
    // "Playback control unavailable" is shown at most once in this many seconds.
    static constexpr double operationWarningSpacing = 4;

    // A play/pause shown before the player confirmed it.
    struct Feedback {
        std::string id;     // a newer toggle replaces the record
        std::string bundle; // the player that was toggled
        bool expected;      // the playing state the toggle should produce
        // Media clock; absent until the command was delivered.
        std::optional<double> confirmAfter;
    };

    // What the commands ask of the controller that shows their outcome.
    class Host {
    public:
        virtual ~Host() = default;
        // The play/pause the panel shows changed.
        virtual void playbackShownChanged() = 0;
        virtual void wakeFrameLoop() = 0;
        // Reads the player again, now.
        virtual void refreshMedia() = 0;
        virtual void alert(std::string title, std::string detail, std::string symbol) = 0;
        // A paused item being sought stays on screen for another hold.
        virtual void holdPausedItem() = 0;
    };

    static std::shared_ptr<PlaybackCommands> make(Host& host, NotchView& notch,
                                                  std::shared_ptr<MediaSource> source,
                                                  std::shared_ptr<platform::SerialQueue> mediaQueue,
                                                  bool trace);
    PlaybackCommands(const PlaybackCommands&) = delete;
    PlaybackCommands& operator=(const PlaybackCommands&) = delete;

    void handlePlayback(PlaybackCommand command);
    void handleSeek(double seconds);
    // Brings the item's player (or its browser tab) forward.
    void openPlayer(const MediaItem& item);
    // A read of the player: it confirms a toggle by showing its outcome once the command was
    // delivered; a read of another player forgets the toggle.
    void mediaRead(const MediaItem& item, double now);
    // The shown item changed: a seek for the old one is abandoned.
    void abandonSeek() { seekRequest_.reset(); }
    // The program is ending: a command's follow-ups would read and redraw for nothing.
    void stop();

    // A seek is in flight: the user is still working the panel.
    bool seeking() const { return seekRequest_.has_value(); }
    const std::optional<Feedback>& feedback() const { return feedback_; }

private:
    PlaybackCommands(Host& host, NotchView& notch, std::shared_ptr<MediaSource> source,
                     std::shared_ptr<platform::SerialQueue> mediaQueue, bool trace);

    std::weak_ptr<PlaybackCommands> weak() { return weak_from_this(); }
    void commandFinished(const std::optional<std::string>& toggle, bool delivered);
    void toggleUnconfirmed(const std::string& toggle);
    void forgetToggle();
    // Queues one seek attempt on the media queue; `request` identifies the user's seek.
    void sendSeek(const MediaItem& item, double seconds, const std::string& request,
                  bool canOpenWindow);
    // Whether the seek `request` for the item with that identity is still the one wanted.
    bool stillCurrent(const std::string& request, const std::string& identity) const;
    void seekFinished(const MediaItem& item, double seconds, const std::string& request,
                      bool canOpenWindow, MediaSource::SeekResult result);
    void endSeek();

    Host& host_;
    NotchView& notch_;
    std::shared_ptr<MediaSource> source_;
    std::shared_ptr<platform::SerialQueue> mediaQueue_;
    const bool trace_;
    std::optional<std::string> seekRequest_;
    std::optional<Feedback> feedback_;
    std::optional<platform::WallTime> operationWarningAt_;
    // Delayed steps; a newer one of a kind replaces (cancels) the older.
    platform::ScheduledHandle toggleCheck_;
    platform::ScheduledHandle commandRefresh_;
    platform::ScheduledHandle seekHold_;
    platform::ScheduledHandle seekRetry_;
};

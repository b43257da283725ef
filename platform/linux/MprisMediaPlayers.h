#pragma once

#include "platform/MediaPlayers.h"
#include "platform/linux/MprisWatcher.h"

namespace platform::linux_impl {

// The MPRIS players as the core sees them: reads are copies of what the watcher already knows
// (no bus call), commands are the watcher's calls with their timeout.
class MprisMediaPlayers : public MediaPlayers {
public:
    explicit MprisMediaPlayers(MprisWatcher& watcher) : watcher_(watcher) {}

    std::vector<MediaPlayer> players() override;
    bool send(const std::string& id, MediaPlayerCommand command, double timeout) override;
    bool setPosition(const std::string& id, const std::string& trackId,
                     std::int64_t positionMicroseconds, double timeout) override;
    std::optional<std::int64_t> position(const std::string& id, double timeout) override;

    // The core's copy of one watched player.
    static MediaPlayer snapshot(const MprisPlayerSnapshot& player);
    // The bundle identifier a player's "DesktopEntry" names: the catalogue's for the players it
    // knows ("vlc" → "org.videolan.vlc"), else the entry's own id, as for any desktop entry.
    static std::optional<std::string> bundleOfDesktopEntry(std::string_view entry);

private:
    MprisWatcher& watcher_;
};

} // namespace platform::linux_impl

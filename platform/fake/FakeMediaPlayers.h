#pragma once

#include "platform/MediaPlayers.h"

#include <string>
#include <vector>

namespace platform::fake {

// Scripted players. A command is accepted when the player is listed and says it can; a
// position call moves the listed player to where it was asked, unless told to lie.
class FakeMediaPlayers : public MediaPlayers {
public:
    std::vector<MediaPlayer> players() override { return list; }
    bool send(const std::string& id, MediaPlayerCommand command, double timeout) override;
    bool setPosition(const std::string& id, const std::string& trackId,
                     std::int64_t positionMicroseconds, double timeout) override;
    std::optional<std::int64_t> position(const std::string& id, double timeout) override;

    MediaPlayer* find(const std::string& id);

    std::vector<MediaPlayer> list;
    // Accepts SetPosition and changes nothing.
    bool setPositionLies = false;
    // What the players were told, one line each: "next org.mpris.MediaPlayer2.vlc",
    // "setPosition org.mpris.MediaPlayer2.vlc /track/1 12000000".
    std::vector<std::string> calls;
};

} // namespace platform::fake

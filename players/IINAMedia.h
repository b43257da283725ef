#pragma once

#include "model/MediaItem.h"
#include "model/PlaybackCommand.h"

#include <filesystem>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// IINA (on Linux: mpv) over mpv's JSON IPC socket. The player serves the socket when the user
// sets its "input-ipc-server" option to socketURL(). Anything that can write to the socket's
// directory could pose as the player, so every exchange first checks that the directory, the
// socket and the peer process all belong to the current user. No connection stays open: a read
// is one connection, a control or seek two.
class IINAMedia {
public:
    // $XDG_CACHE_HOME/local.noctavel/iina.sock (~/.cache when the variable is unset).
    static std::string socketURL();

    IINAMedia() : IINAMedia(socketURL()) {}
    explicit IINAMedia(std::string socket) : socket_(std::move(socket)) {}

    // The socket path.
    const std::string& socket() const { return socket_; }

    // Creates the socket's directory (mode 0700) and checks that it is private to the user.
    // Absent on success, else a description of what went wrong for the user. An existing
    // directory that is not private is reported, never repaired.
    std::optional<std::string> prepareSocketDirectory() const;

    // What the player plays (or has paused) now; nothing when it is idle or unreachable.
    std::optional<MediaItem> read() const;
    // Pause/resume (play, when given, is the wished state), previous or next entry. Sent only
    // while the player still plays the item.
    bool control(const MediaItem& item, PlaybackCommand command, std::optional<bool> play) const;
    // The position when the player confirmed the seek.
    std::optional<double> seek(const MediaItem& item, double seconds) const;

    using Replies = std::map<std::size_t, nlohmann::ordered_json>; // as MpvReplies collects them
    // The item the replies to a read's twelve queries describe (the second half of read()).
    // `workingDirectory` is the player's, for a file it was given by a relative path.
    static std::optional<MediaItem> item(const Replies& replies,
                                         const std::filesystem::path& workingDirectory = {});

private:
    // `peer`, when given, learns the player's process.
    Replies exchange(const std::vector<nlohmann::json>& commands, pid_t* peer = nullptr) const;
    bool send(const nlohmann::json& command, const MediaItem& item) const;
    static bool safeDirectory(const std::string& directory);
    static std::optional<std::string> unsafeDirectoryReason(const std::string& directory);

    std::string socket_;
};

/*
 * Reads and steers an mpv player over its JSON IPC socket. read() asks for a fixed batch of
 * properties through one exchange(), and item() turns the replies into a media item. control() and
 * seek() go through send(), which asks for the path again and acts only while it matches the
 * item's identity. The object holds nothing but the socket path, so each call connects anew.
 * Without the private folder that prepareSocketDirectory() makes, exchange() returns no replies.
 */
#include "players/IINAMedia.h"

#include "model/DesktopControls.h"
#include "model/PlayerBundles.h"
#include "platform/Fd.h"
#include "platform/posix/UnixSocketClient.h"
#include "platform/posix/UserFolders.h"
#include "players/DesktopTimeline.h"
#include "players/LocalFile.h"
#include "players/MpvReplies.h"
#include "players/ShortPath.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <system_error>

using nlohmann::json;
using platform::Fd;

namespace {

// The longest socket path, terminator included, that every platform's address can hold.
constexpr std::size_t addressLimit = 104;
constexpr timeval socketTimeout{0, 250'000};
// Covers the whole batch of replies, not each receive, so a peer that trickles bytes cannot
// stretch a read.
constexpr std::chrono::milliseconds replyDeadline{500};
constexpr std::size_t receiveChunk = 4096;

// The queries of a read, in request-id order.
namespace query {
// Each value is at once the index into propertyNames and the request id of its reply, so both
// lists must keep the same order: speed is 6, propertyNames[6] is "speed", and reply 6 holds its
// value. count has to stay last, as it sizes the array.
enum : std::size_t {
    path,
    mediaTitle,
    duration,
    timePos,
    pause,
    pausedForCache,
    speed,
    playlistPos,
    playlistCount,
    metadata,
    seekable,
    idleActive,
    count
};
} // namespace query

// "paused-for-cache" is the name mpv serves for its buffering flag.
constexpr const char* propertyNames[query::count] = {
    "path",  "media-title",  "duration",       "time-pos", "pause",    "paused-for-cache",
    "speed", "playlist-pos", "playlist-count", "metadata", "seekable", "idle-active"};

std::string errorText(int error) {
    return std::generic_category().message(error);
}

// The "data" of a reply, when the reply and the member exist.
const MpvReplies::Reply* data(const std::map<std::size_t, MpvReplies::Reply>& replies,
                              std::size_t id) {
    auto reply = replies.find(id);
    if (reply == replies.end())
        return nullptr;
    auto member = reply->second.find("data");
    return member == reply->second.end() ? nullptr : &*member;
}

// These readers give absent for a missing reply and for a value of the wrong type alike, so item()
// can put one default in place of both.
std::optional<std::string> text(const MpvReplies::Reply* value) {
    if (!value || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

std::optional<double> number(const MpvReplies::Reply* value) {
    if (!value || !value->is_number())
        return std::nullopt;
    return value->get<double>();
}

std::optional<bool> boolean(const MpvReplies::Reply* value) {
    if (!value || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

// A fraction is refused, even 3.0. An unsigned value is capped at INT64_MAX before the cast, which
// would otherwise turn a huge one negative.
std::optional<std::int64_t> integer(const MpvReplies::Reply* value) {
    if (!value || !value->is_number_integer())
        return std::nullopt;
    if (value->is_number_unsigned())
        return static_cast<std::int64_t>(
            std::min<std::uint64_t>(value->get<std::uint64_t>(), INT64_MAX));
    return value->get<std::int64_t>();
}

// The length is compared first, so "artists" and "album_artist" do not match.
bool isArtistKey(const std::string& key) {
    return key.size() == 6 && strncasecmp(key.c_str(), "artist", 6) == 0;
}

// The first "artist" entry (any case) of a metadata map whose values are all texts.
std::optional<std::string> artist(const MpvReplies::Reply* metadata) {
    if (!metadata || !metadata->is_object())
        return std::nullopt;
    // The loop runs on after a match because one value that is not text, even a later one, rejects
    // the whole map.
    std::optional<std::string> found;
    for (const auto& [key, value] : metadata->items()) {
        if (!value.is_string())
            return std::nullopt;
        if (!found && isArtistKey(key))
            found = value.get<std::string>();
    }
    return found;
}

// Writes everything; the socket's send timeout bounds a stalled peer.
bool writeAll(int fd, const std::string& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t sent = ::send(fd, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
        // A signal that interrupts the call is no failure. Any other error, a timeout included,
        // ends the write.
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        written += static_cast<std::size_t>(sent);
    }
    return true;
}

// The folder the player runs in (mpv takes "song.mp3" from there); empty when unknown. The peer
// was checked to be this user's, so its folder is ours to look at.
std::filesystem::path workingDirectoryOf(pid_t process) {
    // The id is still 0 when exchange() gave up before it learned the peer.
    if (process <= 0)
        return {};
    std::error_code error;
    auto folder = std::filesystem::read_symlink("/proc/" + std::to_string(process) + "/cwd", error);
    // On failure the empty path makes onDisk() leave a relative name as it is, and
    // readableFileURL() then refuses it.
    return error ? std::filesystem::path() : folder;
}

// Where the file the player names is: a relative path from the player's folder; a URL or an
// absolute path as it is.
std::string onDisk(const std::string& file, const std::filesystem::path& workingDirectory) {
    const bool relative =
        !file.empty() && file.front() != '/' && file.find("://") == std::string::npos;
    if (!relative || workingDirectory.empty())
        return file;
    // Resolved as text, without following links: "../b.mp3" from "/music/a" becomes
    // "/music/b.mp3".
    return (workingDirectory / file).lexically_normal().string();
}

} // namespace

std::string IINAMedia::socketURL() {
    return (platform::posix::UserFolders::base("XDG_CACHE_HOME", ".cache") / "local.noctavel" /
            "iina.sock")
        .string();
}

bool IINAMedia::safeDirectory(const std::string& directory) {
    return !directory.empty() && !unsafeDirectoryReason(directory);
}

std::optional<std::string> IINAMedia::prepareSocketDirectory() const {
    std::filesystem::path directory = std::filesystem::path(socket_).parent_path();
    if (directory.empty())
        return "The mpv socket “" + shortPath(socket_) + "” has no folder.";
    // Every folder made on the way is private too.
    std::filesystem::path partial;
    // Goes from the root down, since mkdir makes one level at a time. A folder that exists is
    // passed over with its mode untouched; the last one is then judged below.
    for (const auto& component : directory) {
        partial /= component;
        if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return "Couldn’t create the folder “" + shortPath(partial.string()) +
                   "”: " + errorText(errno) + ".";
    }
    return unsafeDirectoryReason(directory.string());
}

// Which rule the folder breaks, in the user's words; nothing when it is safe. The folder is
// never repaired: a folder someone else can open or owns may already hold their socket.
std::optional<std::string> IINAMedia::unsafeDirectoryReason(const std::string& directory) {
    const std::string shown = "“" + shortPath(directory) + "”";
    struct stat status {};
    // lstat looks at the entry itself; stat would follow a link and the next test could never see
    // one.
    if (lstat(directory.c_str(), &status) != 0)
        return "Couldn’t read the folder " + shown + ": " + errorText(errno) + ".";
    if (S_ISLNK(status.st_mode))
        return shown + " is a link, not a folder: remove it, and Noctavel makes the folder.";
    if (!S_ISDIR(status.st_mode))
        return shown + " is not a folder: remove it, and Noctavel makes the folder.";
    if (status.st_uid != getuid())
        return "The folder " + shown + " belongs to another user.";
    // Any permission bit for group or others counts: 0755 leaves 055 and is refused, 0700 leaves 0
    // and passes.
    if ((status.st_mode & 077) != 0)
        return "Other users can open the folder " + shown +
               ". Make it private with “chmod 700” and try again.";
    return std::nullopt;
}

// Sends the commands as one batch and returns the replies by command index. The map is empty when
// a check, the connection or the write fails, and may be partial when time runs out, so callers
// must look for each reply.
IINAMedia::Replies IINAMedia::exchange(const std::vector<json>& commands,
                                       pid_t* peerProcess) const {
    if (!safeDirectory(std::filesystem::path(socket_).parent_path().string()))
        return {};
    struct stat status {};
    if (lstat(socket_.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode) ||
        status.st_uid != getuid())
        return {};
    // The terminator needs a place too: a path of 103 bytes passes, one of 104 does not.
    if (socket_.size() + 1 > addressLimit)
        return {};
    Fd fd =
        platform::posix::connectToOwnUnixSocket(socket_, {.timeout = socketTimeout}, peerProcess);
    if (!fd)
        return {};

    std::string request;
    try {
        // The index serves as request id, so the ids start at 0 in every exchange.
        for (std::size_t id = 0; id < commands.size(); ++id)
            request += json{{"command", commands[id]}, {"request_id", id}}.dump() + "\n";
    } catch (const json::exception&) {
        return {}; // text that is not UTF-8 cannot be sent
    }
    if (!writeAll(fd.get(), request))
        return {};

    MpvReplies replies(commands.size());
    auto deadline = std::chrono::steady_clock::now() + replyDeadline;
    char chunk[receiveChunk];
    while (!replies.complete()) {
        // Worked out afresh on each pass, so an interrupted poll or a partial line uses up the
        // same deadline.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd readable{fd.get(), POLLIN, 0};
        int ready = poll(&readable, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        ssize_t received = recv(fd.get(), chunk, sizeof chunk, 0);
        if (received < 0 && errno == EINTR)
            continue;
        // Zero means that the peer closed the connection. The replies gathered so far are still
        // returned.
        if (received <= 0)
            break;
        if (!replies.append(std::string_view(chunk, static_cast<std::size_t>(received))))
            break;
    }
    return replies.take();
}

std::optional<MediaItem> IINAMedia::read() const {
    std::vector<json> queries;
    for (const char* name : propertyNames)
        queries.push_back(json::array({"get_property", name}));
    pid_t peer = 0;
    auto replies = exchange(queries, &peer);
    return item(replies, workingDirectoryOf(peer));
}

std::optional<MediaItem> IINAMedia::item(const Replies& replies,
                                         const std::filesystem::path& workingDirectory) {
    // Only a definite true counts as idle; an absent answer does not.
    if (boolean(data(replies, query::idleActive)) == true)
        return std::nullopt;
    auto file = text(data(replies, query::path));
    auto paused = boolean(data(replies, query::pause));
    // Path and pause state are required, as identity and playing depend on them. The other
    // properties have defaults.
    if (!file || file->empty() || !paused)
        return std::nullopt;

    auto localFile = LocalFile::readableFileURL(onDisk(*file, workingDirectory));
    std::string title;
    if (auto mediaTitle = text(data(replies, query::mediaTitle)))
        title = *mediaTitle;
    else if (localFile)
        title = LocalFile::lastPathComponent(*file);
    else
        title = "IINA";
    std::string subtitle = artist(data(replies, query::metadata)).value_or("IINA");

    // An unknown length becomes 0, which also turns seeking off below and leaves 0 remaining.
    double length = DesktopTimeline::duration(number(data(replies, query::duration)).value_or(0));
    double elapsed = number(data(replies, query::timePos)).value_or(0);
    auto position = integer(data(replies, query::playlistPos)).value_or(0);
    auto count = integer(data(replies, query::playlistCount)).value_or(0);
    bool canSeek = boolean(data(replies, query::seekable)).value_or(false) && length > 0;
    bool buffering = boolean(data(replies, query::pausedForCache)).value_or(false);
    // While the player buffers, the rate is 0 although playing stays true, as the position does
    // not advance.
    double rate = buffering ? 0 : number(data(replies, query::speed)).value_or(1);

    // Positions count from 0: at position 2 of 3 there is a previous entry but no next one. The
    // INT64_MAX test keeps position + 1 from overflowing.
    DesktopMedia::Controls controls{canSeek, position > 0,
                                    position < INT64_MAX && position + 1 < count};
    // The identity uses the path exactly as the player gave it, not the resolved one, because
    // send() compares it with a fresh raw answer.
    return MediaItem{.identity = "iina:" + *file,
                     .bundle = std::string(PlayerBundles::iina),
                     .title = title,
                     .subtitle = subtitle,
                     .duration = length,
                     .remaining = DesktopTimeline::remaining(length, elapsed),
                     .playing = !*paused,
                     .canControl = true,
                     .playbackRate = rate,
                     .desktop = controls,
                     .localArtworkURL = std::move(localFile)};
}

// Takes two exchanges, one to compare the path and one for the command. True only when mpv answers
// "success"; a missing reply counts as failure.
bool IINAMedia::send(const json& command, const MediaItem& item) const {
    Replies now = exchange({json::array({"get_property", "path"})});
    auto file = text(data(now, 0));
    if (!file || "iina:" + *file != item.identity)
        return false; // the player has moved on; leave it alone
    Replies answer = exchange({command});
    auto reply = answer.find(0);
    if (reply == answer.end())
        return false;
    auto error = reply->second.find("error");
    return error != reply->second.end() && error->is_string() && *error == "success";
}

bool IINAMedia::control(const MediaItem& item, PlaybackCommand command,
                        std::optional<bool> play) const {
    switch (command) {
    case PlaybackCommand::back:
        // With "weak", mpv stays on the current file when the list has no entry that way.
        return send(json::array({"playlist-prev", "weak"}), item);
    case PlaybackCommand::forward:
        return send(json::array({"playlist-next", "weak"}), item);
    case PlaybackCommand::toggle:
        // Pause what plays, resume what is paused, unless a state was asked for.
        return send(json::array({"set_property", "pause", play ? !*play : item.playing}), item);
    }
    return false;
}

// The result is the requested position, given once mpv accepts the command; it is not read back.
// Seconds must be finite, since JSON has no form for NaN or infinity.
std::optional<double> IINAMedia::seek(const MediaItem& item, double seconds) const {
    if (send(json::array({"seek", seconds, "absolute+exact"}), item))
        return seconds;
    return std::nullopt;
}

/*
 * Keeps one observation of Spotify's playback and works out from it where the player is at a later
 * moment. An observation comes from a notification's user info or from a window reading, and both
 * stamp it with the media clock. Position, play state and that stamp belong together: a change to
 * one needs the others brought up to date, as seek and stop do. The comparisons between two
 * observations tell whether they show the same item and whether a skip took effect.
 */
#include "media/SpotifyPlayback.h"

#include "model/PlayerBundles.h"
#include "platform/Services.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// Marks identities put together from a window reading; matches relies on it to tell them from
// Spotify's own ids.
constexpr std::string_view composedPrefix = "spotify-player:";

double now() {
    return platform::services().clock->mediaTime();
}

const std::string* text(const platform::UserInfo& userInfo, std::string_view key) {
    const auto found = userInfo.find(key);
    return found == userInfo.end() ? nullptr : std::get_if<std::string>(&found->second);
}

// A finite number, negative ones raised to 0; anything else counts as missing.
std::optional<double> number(const platform::UserInfo& userInfo, std::string_view key) {
    const auto found = userInfo.find(key);
    if (found == userInfo.end())
        return std::nullopt;
    const auto* value = std::get_if<double>(&found->second);
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return std::max(*value, 0.0);
}

std::string lowercased(std::string value) {
    std::transform(value.begin(), value.end(), value.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return value;
}

// Shortest round-trip text, the same in every locale.
std::string decimal(double value) {
    // The shortest form of a double takes at most 24 characters, so the buffer cannot run out and
    // the error code needs no check.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Raising the upper bound to 0 keeps the bounds in order, which std::clamp requires. With an
// unknown duration of 0, every position becomes 0.
double clamped(double position, double duration) {
    return std::clamp(position, 0.0, std::max(duration, 0.0));
}

} // namespace

std::optional<SpotifyPlayback> SpotifyPlayback::fromUserInfo(const platform::UserInfo& userInfo) {
    const auto* trackID = text(userInfo, "Track ID");
    const auto* name = text(userInfo, "Name");
    if (!trackID || trackID->empty() || !name || name->empty())
        return std::nullopt;

    SpotifyPlayback playback;
    playback.identity = *trackID;
    playback.artworkResource = *trackID;
    playback.title = *name;
    const auto* artist = text(userInfo, "Artist");
    if (!artist)
        artist = text(userInfo, "Album Artist");
    playback.artist = artist ? *artist : "Spotify";
    // The duration arrives in milliseconds and the position in seconds, so only the first is
    // divided: 215000 becomes 215.
    playback.duration = number(userInfo, "Duration").value_or(0) / 1000;
    playback.position = number(userInfo, "Playback Position").value_or(0);
    const auto* state = text(userInfo, "Player State");
    playback.playing = state && lowercased(*state) == "playing";
    playback.observedAt = now();
    return playback;
}

// Members are initialised in the order of their declaration, so the identity is composed from the
// parameters before title, artist and resource are moved from. Declaring identity after them would
// compose it from moved-from strings.
SpotifyPlayback::SpotifyPlayback(std::string title, std::string artist, double duration,
                                 double position, bool playing,
                                 std::optional<std::string> artworkResource)
    : identity(composeIdentity(artworkResource, artist, title, duration)), title(std::move(title)),
      artist(std::move(artist)), duration(duration), artworkResource(std::move(artworkResource)),
      position(clamped(position, duration)), playing(playing), observedAt(now()) {}

// A track or episode URI identifies the item by itself. An album or show does not, so artist,
// title and duration are added, as in "spotify-player:spotify:album:X:Artist:Title:215".
std::string SpotifyPlayback::composeIdentity(const std::optional<std::string>& artworkResource,
                                             const std::string& artist, const std::string& title,
                                             double duration) {
    if (artworkResource && (startsWith(*artworkResource, "spotify:track:") ||
                            startsWith(*artworkResource, "spotify:episode:")))
        return *artworkResource;
    return std::string(composedPrefix) + artworkResource.value_or("") + ":" + artist + ":" + title +
           ":" + decimal(duration);
}

void SpotifyPlayback::seek(double seconds) {
    position = clamped(seconds, duration);
    observedAt = now();
}

void SpotifyPlayback::stop() {
    // Without this return a second stop would add the paused time to the position.
    if (!playing)
        return;
    const double at = now();
    // Position 30 seen at clock 100 and stopped at 112 becomes 42, or the duration if that is
    // less.
    position = std::min(position + std::max(at - observedAt, 0.0), duration);
    playing = false;
    observedAt = at;
}

bool SpotifyPlayback::matches(const SpotifyPlayback& other) const {
    if (identity == other.identity)
        return true;
    // Two ids that both came from Spotify settle the matter when they differ. If either is
    // composed, the title and a duration less than a second apart decide, so 215.0 and 215.6 still
    // match.
    if (!startsWith(identity, composedPrefix) && !startsWith(other.identity, composedPrefix))
        return false;
    return title == other.title && std::abs(duration - other.duration) < 1;
}

double SpotifyPlayback::expectedPosition(const SpotifyPlayback& previous) const {
    const double elapsed = previous.playing ? std::max(observedAt - previous.observedAt, 0.0) : 0;
    return std::min(previous.position + elapsed, previous.duration);
}

bool SpotifyPlayback::confirmsNavigation(const SpotifyPlayback& previous) const {
    if (!matches(previous))
        return true;
    // If the previous item was at 50 and played for 10 seconds, 60 is expected. A reading of 60.5
    // confirms nothing, while one of 3 shows a jump back to the start.
    return std::abs(position - expectedPosition(previous)) > 1;
}

MediaItem SpotifyPlayback::media(bool canControl) const {
    // Extrapolates without touching the stored observation: position 50 of 200, seen 30 seconds
    // ago while playing, leaves 120.
    const double elapsed = playing ? std::max(now() - observedAt, 0.0) : 0;
    const double remaining = duration - std::min(position + elapsed, duration);
    return MediaItem{.identity = identity,
                     .bundle = std::string(PlayerBundles::spotify),
                     .title = title,
                     .subtitle = artist,
                     .duration = duration,
                     .remaining = remaining,
                     .playing = playing,
                     .canControl = canControl,
                     .artworkResource = artworkResource};
}

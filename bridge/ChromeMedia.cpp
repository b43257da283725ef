/*
 * Receives reports from browser sessions over a local message port and turns them into the media
 * item and audible tab that callers ask for. The port cannot push to a browser, so a command
 * travels as the reply to a request from the session it is meant for, and its result comes back in
 * a later request. The handler and the callers meet in the session, sample and pending-command
 * fields, which are guarded by lock_. perform waits on condition_ until the handler stores a
 * result or the time runs out.
 */
#include "bridge/ChromeMedia.h"

#include "model/PlayerBundles.h"
#include "platform/ImageDecoding.h"
#include "platform/MessagePort.h"
#include "platform/OutsideText.h"
#include "platform/Services.h"
#include "platform/Utf8Text.h"

#include <chrono>
#include <climits>
#include <cmath>
#include <vector>

namespace {

constexpr std::size_t titleCharacters = 300;
constexpr std::size_t channelCharacters = 180;

platform::WallTime now() {
    return platform::services().clock->now();
}

// The limit itself already counts as stale. A time later than now gives a negative age and counts
// as fresh.
bool isFresh(platform::WallTime seen, platform::WallTime now) {
    return (now - seen).count() < ChromeMedia::freshSeconds;
}

// perform finds its session again by comparing this string, so an item stops matching once its tab
// moves to another video.
std::string identityOf(const ChromeWire::UUID& session, const ChromeWire::State& state) {
    return "youtube:" + session.string() + ":" + std::to_string(state.tab) + ":" + state.id;
}

int base64Value(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Standard Base64 with padding; any other character (line breaks included) fails.
std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text) {
    // Empty text passes and gives no bytes, which is why decodeFavicon also checks for an empty
    // result.
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::size_t padding = 0;
    // At most two trailing '=' are taken as padding. One anywhere else reaches base64Value and
    // fails the whole text.
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=')
        ++padding;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    std::uint32_t accumulator = 0;
    int bits = 0;
    for (std::size_t i = 0; i < text.size() - padding; ++i) {
        int value = base64Value(text[i]);
        if (value < 0)
            return std::nullopt;
        accumulator = (accumulator << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<std::uint8_t>(accumulator >> bits));
            // Keeps only the bits not yet written. For "TWE=", 19 and 22 make 1238 in 12 bits: the
            // top eight give 77 and the low four leave 6. Then 6 and 4 make 388 in 10 bits, which
            // gives 97. Bits left over at the end are dropped unchecked.
            accumulator &= (1u << bits) - 1;
        }
    }
    return bytes;
}

// A favicon: at most 8192 bytes of Base64 holding a PNG of at most 64 × 64 pixels.
platform::ImageRef decodeFavicon(const std::string& text) {
    if (text.size() > ChromeMedia::maxIconTextBytes)
        return nullptr;
    auto bytes = decodeBase64(text);
    if (!bytes || bytes->empty())
        return nullptr;
    auto decoded =
        platform::decodeImage(*bytes, ChromeMedia::maxIconPixels, ChromeMedia::maxIconPixels);
    if (!decoded || decoded->format != "png" || decoded->image->width < 1 ||
        decoded->image->height < 1)
        return nullptr;
    return decoded->image;
}

} // namespace

ChromeMedia::ChromeMedia(std::string thumbnailBase) : thumbnailBase_(std::move(thumbnailBase)) {}

ChromeMedia::~ChromeMedia() {
    stop();
}

void ChromeMedia::start() {
    if (port_)
        return;
    auto* ports = platform::services().messagePorts;
    if (!ports)
        return;
    // The port is destroyed (and its thread joined) in stop(), before this object goes away.
    port_ = ports->createLocal(
        ChromeWire::port(),
        [this](std::int32_t, std::string_view body) -> std::string { return exchange(body); });
}

void ChromeMedia::stop() {
    // lock_ must not be held here: destroying the port joins its thread, and a handler waiting for
    // the lock would then never finish.
    port_.reset();
}

bool ChromeMedia::listening() const {
    return port_ != nullptr;
}

std::string ChromeMedia::exchange(std::string_view request) {
    if (request.size() > ChromeWire::maxBytes)
        return "{}";
    auto decoded = ChromeWire::decodeRequest(request);
    if (!decoded)
        return "{}";
    std::optional<ChromeWire::Command> command;
    {
        // The order matters. The new state is stored before handOff compares it with the pending
        // command, so a command is checked against the video the tab shows now, not the one from
        // the previous request.
        std::lock_guard guard(lock_);
        auto moment = now();
        dropStale(moment);
        applyAudibleTab(*decoded, moment);
        applyState(*decoded, moment);
        command = handOff(*decoded);
    }
    return ChromeWire::encodeReply(ChromeWire::Reply{std::move(command)});
}

void ChromeMedia::dropStale(platform::WallTime moment) {
    // This runs only when a request arrives, so read, audibleTab and perform test freshness
    // themselves. A session dropped here and heard from again counts as newly started.
    std::erase_if(sessions_,
                  [&](const auto& entry) { return !isFresh(entry.second.seen, moment); });
    std::erase_if(browserSamples_,
                  [&](const auto& entry) { return !isFresh(entry.second.seen, moment); });
}

void ChromeMedia::applyAudibleTab(const ChromeWire::Request& request, platform::WallTime moment) {
    const auto& audible = request.audibleTab;
    // Tabs beyond the range of int cannot be handed on; they count as no tab.
    if (!audible || audible->tab < 0 || audible->tab > INT_MAX) {
        browserSamples_.erase(request.session);
        return;
    }
    platform::ImageRef icon;
    auto existing = browserSamples_.find(request.session);
    // A session repeats the same icon text while its tab stays the same, so an unchanged text
    // reuses the decoded picture instead of decoding the PNG on every request.
    if (existing != browserSamples_.end() && existing->second.encodedIcon == audible->icon)
        icon = existing->second.icon;
    else
        icon = decodeFavicon(audible->icon);
    if (!icon) {
        browserSamples_.erase(request.session);
        return;
    }
    browserSamples_.insert_or_assign(request.session,
                                     BrowserSample{audible->tab, audible->icon, icon, moment});
}

void ChromeMedia::applyState(const ChromeWire::Request& request, platform::WallTime moment) {
    if (!request.state || !request.state->valid()) {
        // A request without a valid state removes the session at once, without waiting for it to
        // go stale.
        sessions_.erase(request.session);
        return;
    }
    // The page's texts are cut before they are kept: a tab can send a title of any length.
    ChromeWire::State state = *request.state;
    state.id = outside::identifier(state.id);
    state.title = outside::text(state.title);
    state.channel = outside::text(state.channel);
    // The start time survives repeated reports and changes only with the video, the tab or a
    // switch between playing and paused. read uses it to choose between sessions, so renewing it
    // on every report would let the last one to report win.
    auto started = moment;
    auto old = sessions_.find(request.session);
    if (old != sessions_.end()) {
        const auto& before = old->second.state;
        if (before.id == state.id && before.tab == state.tab && before.playing == state.playing)
            started = old->second.started;
    }
    sessions_.insert_or_assign(request.session, Session{std::move(state), moment, started});
}

std::optional<ChromeWire::Command> ChromeMedia::handOff(const ChromeWire::Request& request) {
    // With nothing pending, a result that arrives after perform has given up is ignored here.
    if (!pending_ || pending_->session != request.session)
        return std::nullopt;
    if (request.result && request.result->id == pending_->command.id) {
        pending_->result = request.result;
        condition_.notify_all();
        return std::nullopt;
    }
    if (pending_->sent)
        return std::nullopt; // delivered at most once
    auto session = sessions_.find(request.session);
    if (session == sessions_.end())
        return std::nullopt;
    const auto& state = session->second.state;
    // If the tab has moved to another video the command is held back but not marked as sent, so it
    // can still go out should the video return before perform gives up.
    if (state.id != pending_->command.video || state.tab != pending_->command.tab)
        return std::nullopt;
    pending_->sent = true;
    return pending_->command;
}

std::optional<MediaItem> ChromeMedia::read() {
    std::lock_guard guard(lock_);
    auto moment = now();
    const ChromeWire::UUID* chosenId = nullptr;
    const Session* chosen = nullptr;
    for (const auto& [id, session] : sessions_) {
        if (!isFresh(session.seen, moment))
            continue;
        // Playing beats paused, and between equals the later start wins: a video paused a moment
        // ago loses to one that has played for an hour.
        bool better =
            !chosen || (session.state.playing && !chosen->state.playing) ||
            (session.state.playing == chosen->state.playing && session.started > chosen->started);
        if (better) {
            chosenId = &id;
            chosen = &session;
        }
    }
    if (!chosen)
        return std::nullopt;
    return makeItem(*chosenId, *chosen, moment);
}

MediaItem ChromeMedia::makeItem(const ChromeWire::UUID& id, const Session& session,
                                platform::WallTime moment) const {
    const auto& state = session.state;
    double since = (moment - session.seen).count();
    // The page's time was already age seconds old on arrival and has aged further since. With time
    // 30, age 0.5, 1.5 s since and rate 2, the position is 30 + 2 × 2 = 34, so a 100 s video has
    // 66 s left.
    double position = state.time + (state.age + since) * state.rate;
    double remaining = state.duration - std::min(position, state.duration);
    if (!(remaining >= 0))
        remaining = 0; // negative or NaN
    std::string title = state.title.empty()
                            ? std::string("YouTube video")
                            : std::string(utf8text::prefixCharacters(state.title, titleCharacters));
    std::string subtitle =
        state.channel.empty()
            ? std::string("YouTube")
            : std::string(utf8text::prefixCharacters(state.channel, channelCharacters));
    return MediaItem{.identity = identityOf(id, state),
                     .bundle = std::string(PlayerBundles::chrome),
                     .title = std::move(title),
                     .subtitle = std::move(subtitle),
                     .artworkURL = thumbnailBase_ + "/vi/" + state.id + "/mqdefault.jpg",
                     .duration = state.duration,
                     .remaining = remaining,
                     .playing = state.playing,
                     .canControl = true,
                     .playbackRate = state.rate,
                     .youtube = MediaItem::YouTubeNavigation{state.previous, state.next}};
}

std::optional<ChromeMedia::AudibleTab> ChromeMedia::audibleTab() {
    std::lock_guard guard(lock_);
    auto moment = now();
    const BrowserSample* latest = nullptr;
    for (const auto& [id, sample] : browserSamples_) {
        if (isFresh(sample.seen, moment) && (!latest || sample.seen > latest->seen))
            latest = &sample;
    }
    if (!latest)
        return std::nullopt;
    // The cast cannot overflow: applyAudibleTab stores only tabs from 0 to INT_MAX.
    return AudibleTab{static_cast<int>(latest->tab), latest->icon};
}

bool ChromeMedia::commandPending() {
    std::lock_guard guard(lock_);
    return pending_.has_value();
}

std::optional<ChromeWire::Result> ChromeMedia::perform(const std::string& action,
                                                       const MediaItem& item,
                                                       std::optional<double> seconds) {
    std::unique_lock guard(lock_);
    auto session = sessions_.end();
    for (auto entry = sessions_.begin(); entry != sessions_.end(); ++entry) {
        if (identityOf(entry->first, entry->second.state) == item.identity) {
            session = entry;
            break;
        }
    }
    // Only one command can be pending at a time; a second caller gets nothing at once instead of
    // queueing.
    if (session == sessions_.end() || !isFresh(session->second.seen, now()) || pending_)
        return std::nullopt;
    // This reference points into sessions_ and must not be used after the wait, during which the
    // handler may replace or erase the entry.
    const auto& state = session->second.state;
    pending_ = Pending{session->first, ChromeWire::Command(state.tab, state.id, action, seconds),
                       false, std::nullopt};
    // The wait is real time: the answer comes from another process.
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(commandWaitSeconds));
    // Waiting releases lock_, without which exchange could neither hand the command out nor store
    // the result. pending_ stays set throughout, because only this method clears it and a second
    // call is refused meanwhile.
    condition_.wait_until(guard, deadline, [this] { return pending_->result.has_value(); });
    auto result = pending_->result;
    // Cleared after a timeout too, so the next command can go out. An empty result does not mean
    // that nothing happened: the command may have been delivered with its answer still on the way.
    pending_.reset();
    return result;
}

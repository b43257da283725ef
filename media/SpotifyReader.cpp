/*
 * Decides what Spotify is playing by combining two sources: notifications stored by receive, and
 * walks of the window made by read when no playback is known or a skip is pending. All state is
 * tied to a process id, so a restarted Spotify does not inherit its predecessor's item. After a
 * skip, skipSent keeps the old playback for comparison, and both sources must show a change from
 * it before the skip counts as confirmed. The window walk finds the bar breadth first, then
 * gathers title, artist, slider and link from its subtree.
 */
#include "media/SpotifyReader.h"

#include "media/Accessibility.h"
#include "media/SpotifyInterface.h"
#include "model/PlayerBundles.h"
#include "platform/Services.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <uriparser/Uri.h>

namespace {

// Walks of Spotify's window are paced: often while a skip waits for confirmation, rarely
// otherwise, because the walk is the most expensive read there is.
constexpr double windowReadPaceNavigating = 0.25;
constexpr double windowReadPace = 2.0;
// The breadth-first search for the now-playing bar stops after this many elements or seconds.
constexpr std::size_t barSearchLimit = 600;
constexpr double barSearchSeconds = 0.45;
// The position slider counts milliseconds; anything shorter than a second is not it.
constexpr double sliderMinimumMaximum = 1000;
constexpr std::size_t spotifyIDLength = 22;

// The DOM identifier Spotify's web interface gives its now-playing bar.
constexpr std::string_view nowPlayingBarDOMIdentifier = "now-playing-bar";
constexpr std::string_view nowPlayingBarLabel = "Now playing bar";

double now() {
    return platform::services().clock->mediaTime();
}

std::optional<platform::RunningApplication> firstSpotify() {
    auto* workspace = platform::services().workspace;
    if (!workspace)
        return std::nullopt;
    for (const auto& application : workspace->runningApplications())
        if (!application.terminated && application.bundleIdentifier == PlayerBundles::spotify)
            return application;
    return std::nullopt;
}

const std::string* textValue(const std::optional<platform::AccessibilityValue>& value) {
    return value ? std::get_if<std::string>(&*value) : nullptr;
}

std::optional<double> finiteNumber(const platform::ElementRef& element,
                                   std::string_view attribute) {
    const auto value = Accessibility::value(element, attribute);
    const auto* number = value ? std::get_if<double>(&*value) : nullptr;
    if (!number || !std::isfinite(*number))
        return std::nullopt;
    return *number;
}

// The non-empty segments of a URL's path; empty when the text is not a URL.
std::vector<std::string> pathSegments(const std::string& text) {
    UriUriA uri;
    const char* error = nullptr;
    if (uriParseSingleUriA(&uri, text.c_str(), &error) != URI_SUCCESS)
        return {};
    std::vector<std::string> segments;
    // Each segment is a range of pointers, copied into a string here. Empty ones, such as that
    // after a trailing slash, are skipped, so a path of /track/X/ gives "track" and "X".
    for (auto* segment = uri.pathHead; segment; segment = segment->next) {
        if (segment->text.first && segment->text.afterLast > segment->text.first)
            segments.emplace_back(segment->text.first, segment->text.afterLast);
    }
    uriFreeUriMembersA(&uri);
    return segments;
}

bool isSpotifyID(std::string_view id) {
    if (id.size() != spotifyIDLength)
        return false;
    for (char c : id)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

// The indices follow the order of the names requested in findNowPlayingBar, which checks the count
// before calling this.
bool isNowPlayingBar(const std::vector<std::optional<platform::AccessibilityValue>>& values) {
    const auto* domIdentifier = textValue(values[0]);
    const auto* title = textValue(values[1]);
    const auto* description = textValue(values[2]);
    return (domIdentifier && *domIdentifier == nowPlayingBarDOMIdentifier) ||
           (title && *title == nowPlayingBarLabel) ||
           (description && *description == nowPlayingBarLabel);
}

// Breadth first from the windows, within the element and time limits.
platform::ElementRef findNowPlayingBar(const std::vector<platform::ElementRef>& windows) {
    auto* service = platform::services().accessibility;
    if (!service)
        return nullptr;
    static const std::vector<std::string> names{"AXDOMIdentifier", "AXTitle", "AXDescription",
                                                "AXChildren"};
    const double began = now();
    std::deque<platform::ElementRef> queue(windows.begin(), windows.end());
    // The queue is held to the same limit as the visits, as elements beyond it could not be
    // reached anyway.
    if (queue.size() > barSearchLimit)
        queue.resize(barSearchLimit);
    std::size_t taken = 0;
    // The time is checked between elements, so one slow attribute call can overrun the limit by
    // its own length.
    while (!queue.empty() && taken < barSearchLimit && now() - began < barSearchSeconds) {
        auto element = std::move(queue.front());
        queue.pop_front();
        ++taken;
        // Fetches the four attributes in one request per element. An answer of another length
        // cannot be matched to the names, so that element is passed over along with its children.
        const auto values = service->attributes(element, names);
        if (values.size() != names.size())
            continue;
        if (isNowPlayingBar(values))
            return element;
        const auto* children =
            values[3] ? std::get_if<std::vector<platform::ElementRef>>(&*values[3]) : nullptr;
        if (!children)
            continue;
        for (const auto& child : *children) {
            if (queue.size() >= barSearchLimit)
                break;
            queue.push_back(child);
        }
    }
    return nullptr;
}

// What the bar's subtree shows.
struct BarContents {
    std::optional<double> duration;
    std::optional<double> position;
    std::optional<std::string> title;
    std::optional<std::string> artist;
    std::optional<std::string> resource;
};

void readSlider(const platform::ElementRef& element, BarContents& contents) {
    const auto maximum = finiteNumber(element, "AXMaxValue");
    // A maximum of 215000 passes and gives 215 seconds, while a slider that runs to 100 is
    // ignored.
    if (!maximum || *maximum <= sliderMinimumMaximum)
        return;
    const auto value = finiteNumber(element, "AXValue");
    if (!value)
        return;
    // Duration and position are set together, so they come from the same slider. If several
    // qualify, the last one read wins, unlike with links.
    contents.duration = *maximum / 1000;
    contents.position = *value / 1000;
}

void readLink(const platform::ElementRef& element, BarContents& contents) {
    const auto title = Accessibility::string(element, "AXTitle");
    const auto url = Accessibility::string(element, "AXURL");
    if (!title || title->empty() || !url)
        return;
    const auto segments = pathSegments(*url);
    // The last two segments are taken as kind and id. A URI such as spotify:track:X has a single
    // path segment, "track:X", and is turned away here.
    if (segments.size() < 2)
        return;
    const std::string& kind = segments[segments.size() - 2];
    const std::string& id = segments.back();
    if (kind == "artist") {
        if (!contents.artist)
            contents.artist = *title;
    } else if (std::ranges::find(SpotifyReader::artworkKinds, kind) !=
                   SpotifyReader::artworkKinds.end() &&
               isSpotifyID(id)) {
        // Title and resource are taken from the same link, so the artwork lookup cannot end up
        // with another item's id.
        if (!contents.title) {
            contents.title = *title;
            contents.resource = "spotify:" + kind + ":" + id;
        }
    }
}

// Depth first through the bar with a stack: each element's children are pushed in order, so the
// last child is read first, and the first artist or title link met wins.
BarContents readBar(const platform::ElementRef& bar) {
    BarContents contents;
    std::vector<platform::ElementRef> stack{bar};
    while (!stack.empty()) {
        auto element = std::move(stack.back());
        stack.pop_back();
        const auto role = Accessibility::string(element, "AXRole");
        if (role == "AXSlider")
            readSlider(element, contents);
        else if (role == "AXLink")
            readLink(element, contents);
        auto children = Accessibility::children(element);
        stack.insert(stack.end(), std::make_move_iterator(children.begin()),
                     std::make_move_iterator(children.end()));
    }
    return contents;
}

} // namespace

void SpotifyReader::receive(std::optional<SpotifyPlayback> record, bool stopped) {
    const auto spotify = firstSpotify();
    if (!spotify)
        return;
    // A playback stored for another process is neither stopped nor mined for its artwork; it is
    // replaced when a record arrives.
    const bool storedIsThisProcess = playback_ && playback_->pid == spotify->pid;
    if (!record) {
        // A stop that names no track still freezes the known item at the position it had reached.
        // Other records without a track change nothing.
        if (stopped && storedIsThisProcess)
            playback_->item.stop();
        return;
    }
    if (storedIsThisProcess) {
        const auto& stored = playback_->item;
        // For the same title and artist, with durations at most a second apart, the resource
        // already stored is carried over. Otherwise each notification would put its track id in
        // place of, say, the album found in the window.
        if (stored.title == record->title && stored.artist == record->artist &&
            std::abs(stored.duration - record->duration) <= 1 && stored.artworkResource)
            record->artworkResource = stored.artworkResource;
    }
    playback_ = State{spotify->pid, *record};
    // The record is stored above whether or not it confirms the skip. An unconfirmed one leaves
    // the navigation pending, so reads go on watching the window.
    if (navigation_ && navigation_->pid == spotify->pid) {
        // With no earlier playback to compare against, the first record ends the navigation.
        if (!navigation_->previous || record->confirmsNavigation(*navigation_->previous))
            navigation_.reset();
    }
}

std::optional<MediaItem> SpotifyReader::read(const platform::RunningApplication& application,
                                             bool playing) {
    // A copy, so changes made to it below reach the stored state only when a reading is accepted.
    std::optional<SpotifyPlayback> known;
    if (playback_ && playback_->pid == application.pid)
        known = playback_->item;
    const double at = now();
    // A skip that was never confirmed ends here once its time is up, and reading falls back to the
    // slower pace.
    if (navigation_ && (navigation_->pid != application.pid || navigation_->until <= at))
        navigation_.reset();

    const bool canControl = Accessibility::trusted();
    const bool windowNeeded = navigation_ || (playing && !known);
    if (canControl && at >= nextWindowRead_ && windowNeeded) {
        // Set before the walk, so one that finds nothing is paced too. While a skip is pending the
        // next walk may come 0.25 seconds later, otherwise 2.
        nextWindowRead_ = at + (navigation_ ? windowReadPaceNavigating : windowReadPace);
        auto element = Accessibility::app(application.pid);
        SpotifyInterface::exposeFullTree(element);
        // The walk does not read the play state from the window, so the reading is given this
        // value.
        const bool hint = playing || (known && known->playing);
        auto reading = windowPlayback(SpotifyInterface::windows(element), hint);
        // The window may still show the old item just after a skip. Such a reading is dropped and
        // the navigation stays pending, so the known playback is returned below.
        if (reading && navigation_ && navigation_->previous &&
            !reading->confirmsNavigation(*navigation_->previous))
            reading.reset();
        if (reading) {
            // When item and play state agree, only the position is taken from the window. If the
            // stored item is paused but sound is reported, the states differ and the window's
            // reading replaces it whole.
            if (known && known->matches(*reading) && known->playing == reading->playing) {
                // The notification's identity and resource are better than the window's.
                known->seek(reading->position);
                reading = known;
            }
            playback_ = State{application.pid, *reading};
            navigation_.reset();
            return reading->media(canControl);
        }
    }
    if (known)
        return known->media(canControl);
    return std::nullopt;
}

std::optional<SpotifyPlayback>
SpotifyReader::windowPlayback(const std::vector<platform::ElementRef>& windows, bool playing) {
    const auto bar = findNowPlayingBar(windows);
    if (!bar)
        return std::nullopt;
    const auto contents = readBar(bar);
    // Only the artist may be absent; without a title or slider the reading could not be compared
    // or extrapolated.
    if (!contents.title || !contents.duration || !contents.position)
        return std::nullopt;
    return SpotifyPlayback(*contents.title, contents.artist.value_or("Spotify"), *contents.duration,
                           *contents.position, playing, contents.resource);
}

void SpotifyReader::skipSent(pid_t pid) {
    const auto* previous = playbackOf(pid);
    // The playback is copied because a notification or a window reading may replace the stored one
    // while the skip is pending.
    navigation_ = Navigation{pid, previous ? std::optional(*previous) : std::nullopt,
                             now() + navigationWindow};
    // Overrides the regular pacing, which may have put the next walk up to 2 seconds away. A skip
    // at clock 10 allows a walk from 10.1 and is given up at 12.5.
    nextWindowRead_ = now() + navigationFirstRead;
}

const SpotifyPlayback* SpotifyReader::playbackOf(pid_t pid) const {
    // Points into the stored state, so the pointer must not be kept across calls that replace or
    // clear it.
    return playback_ && playback_->pid == pid ? &playback_->item : nullptr;
}

void SpotifyReader::seeked(pid_t pid, double seconds) {
    // Moving the stored position at once keeps later reads from extrapolating from the place
    // before the seek.
    if (playback_ && playback_->pid == pid)
        playback_->item.seek(seconds);
}

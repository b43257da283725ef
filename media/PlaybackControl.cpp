// Transport commands and seeking, on the player that owns an item: through the browser bridge,
// the desktop players' own interfaces, the Spotify and Podcasts menus, or the media key.
#include "bridge/ChromeMedia.h"
#include "media/Accessibility.h"
#include "media/MediaSource.h"
#include "media/SpotifyInterface.h"
#include "platform/Services.h"
#include "players/DesktopMedia.h"

#include <cmath>
#include <span>
#include <utility>

namespace {

// Spotify moves 5 s per "Seek Forward"/"Seek Backward" press. Presses go in bursts, and the
// slider is watched after each burst until it has caught up.
constexpr double seekStep = 5;
// A full burst moves at most 24 × 5 = 120 s and spends 23 × 0.022, about half a second, in pauses.
constexpr int maximumBurst = 24;
constexpr double pressInterval = 0.022;
// The stale test runs before every this-many presses: often enough to stop soon, rarely enough
// not to wait on the main thread between presses.
constexpr int pressesPerStaleCheck = 8;
// Seconds to wait for the slider after a burst, read at intervals of movementPoll.
constexpr double movementWait = 1.1;
constexpr double movementPoll = 0.045;
constexpr double sliderSearchSeconds = 1.15;
// Limits one pass over the tree; sliderSearchSeconds limits all passes together.
constexpr std::size_t sliderSearchElements = 1600;
constexpr int sliderSearchDepth = 24;
constexpr double sliderSearchPause = 0.07;
// The slider counts milliseconds; its maximum has to match the item's duration this closely.
constexpr double sliderDurationTolerance = 2;
// A burst rounded to whole presses leaves at most 2.5 s to go, so a tolerance of 3 lets an exact
// burst end the loop. With a smaller one than 2.5 it could step back and forth across the target.
constexpr double stopTolerance = 3;
// Wider than stopTolerance, so a seek whose press budget ran out 4 s from the target still counts
// as applied.
constexpr double successTolerance = 5;

constexpr std::string_view playbackSliderIdentifier = "podcasts.miniPlayer.playbackSlider";
constexpr std::string_view metadataRegionPrefix = "podcasts.miniPlayer.metadataRegion";

const platform::Services& os() {
    return platform::services();
}

double now() {
    return os().clock->mediaTime();
}

void sleep(double seconds) {
    os().clock->sleep(platform::Seconds(seconds));
}

// Takes the first live instance when several share the bundle. No workspace service gives the same
// answer as a player that is not running.
std::optional<platform::RunningApplication> firstRunning(std::string_view bundle) {
    if (!os().workspace)
        return std::nullopt;
    for (const auto& application : os().workspace->runningApplications())
        if (!application.terminated && application.bundleIdentifier == bundle)
            return application;
    return std::nullopt;
}

// An attribute that is missing, of another type, NaN or infinite gives nothing, so the position
// arithmetic below works on finite values.
std::optional<double> number(const platform::ElementRef& element, std::string_view attribute) {
    const auto value = Accessibility::value(element, attribute);
    const auto* found = value ? std::get_if<double>(&*value) : nullptr;
    if (!found || !std::isfinite(*found))
        return std::nullopt;
    return *found;
}

// A null element is simply a failed press, which lets callers hand over the result of a menu
// search without testing it first.
bool press(const platform::ElementRef& element) {
    auto* service = os().accessibility;
    return service && element && service->performAction(element, "AXPress");
}

// The titles of Spotify's "Playback" menu items, by command.
constexpr std::string_view toggleTitles[] = {"Play", "Pause", "Play/Pause"};
constexpr std::string_view backTitles[] = {"Previous", "Previous Track"};
constexpr std::string_view forwardTitles[] = {"Next", "Next Track"};
constexpr std::string_view seekForwardTitles[] = {"Seek Forward"};
constexpr std::string_view seekBackwardTitles[] = {"Seek Backward"};

// The spans point at the constant arrays above and stay valid after the return. A value outside
// the enumeration gives an empty span.
std::span<const std::string_view> spotifyTitles(PlaybackCommand command) {
    switch (command) {
    case PlaybackCommand::toggle:
        return toggleTitles;
    case PlaybackCommand::back:
        return backTitles;
    case PlaybackCommand::forward:
        return forwardTitles;
    }
    return {};
}

// Back and forward map to the 15-second and 30-second jumps inside an episode, not to a change of
// episode.
std::set<std::string, std::less<>> podcastIdentifiers(PlaybackCommand command) {
    switch (command) {
    case PlaybackCommand::toggle:
        return {"play", "pause", "play_pause"};
    case PlaybackCommand::back:
        return {"rewind_15_sec"};
    case PlaybackCommand::forward:
        return {"skip_30_sec"};
    }
    return {};
}

// For a 200 s item a maximum of 201500 matches, being 1.5 s off, and 203000 does not. Requiring
// more than 1000 keeps out sliders with a small range, such as 0 to 1 or 0 to 100, which could
// otherwise match a very short item.
bool sliderMatches(const platform::ElementRef& slider, double duration) {
    const auto maximum = number(slider, "AXMaxValue");
    return maximum && *maximum > 1000 &&
           std::abs(*maximum / 1000 - duration) <= sliderDurationTolerance;
}

// Spotify's position slider: the first slider, depth first, whose range is the item's length.
// The window may still be building its tree, so passes that find nothing are repeated until
// the deadline. Null when there is no window or no such slider.
platform::ElementRef findPositionSlider(const platform::ElementRef& application, double duration) {
    // One deadline covers all passes, including the pauses between them.
    const double deadline = now() + sliderSearchSeconds;
    while (true) {
        // The windows are fetched again in each pass, since elements can appear between passes.
        // Having none ends the search at once instead of waiting for one.
        const auto windows = SpotifyInterface::windows(application);
        if (windows.empty())
            return nullptr;
        std::vector<std::pair<platform::ElementRef, int>> stack;
        for (const auto& window : windows)
            stack.emplace_back(window, 0);
        std::size_t visited = 0;
        // The last element pushed is visited first, so the search begins with the last window and
        // with the last child of an element. Checking the deadline here as well stops a slow pass
        // midway.
        while (!stack.empty() && visited < sliderSearchElements && now() < deadline) {
            // The pair is moved out before pop_back destroys its slot; a reference into the stack
            // would dangle, also once children are pushed.
            auto [element, depth] = std::move(stack.back());
            stack.pop_back();
            ++visited;
            if (Accessibility::string(element, "AXRole") == "AXSlider" &&
                sliderMatches(element, duration))
                return element;
            if (depth <= sliderSearchDepth)
                for (auto& child : Accessibility::children(element))
                    stack.emplace_back(std::move(child), depth + 1);
        }
        // Gives up now if the pause would reach the deadline, as no time would be left for another
        // pass.
        if (now() + sliderSearchPause >= deadline)
            return nullptr;
        sleep(sliderSearchPause);
    }
}

// The Podcasts mini player's position slider, inside its metadata region.
platform::ElementRef podcastSlider(const platform::ElementRef& contentView) {
    // The first child with the region prefix decides: if it holds no playback slider, later
    // regions are not tried.
    for (const auto& region : Accessibility::children(contentView)) {
        const auto identifier = Accessibility::string(region, "AXIdentifier");
        if (!identifier ||
            identifier->substr(0, metadataRegionPrefix.size()) != metadataRegionPrefix)
            continue;
        for (const auto& child : Accessibility::children(region))
            if (Accessibility::string(child, "AXIdentifier") == playbackSliderIdentifier)
                return child;
        return nullptr;
    }
    return nullptr;
}

} // namespace

// The views refer to string literals, so they outlive the result. The last return covers a kind
// outside the enumeration.
std::string_view MediaSource::SeekResult::name() const {
    switch (kind) {
    case Kind::applied:
        return "applied";
    case Kind::needsPlayerWindow:
        return "needsPlayerWindow";
    case Kind::unavailable:
        return "unavailable";
    }
    return "unavailable";
}

bool MediaSource::control(const MediaItem& item, PlaybackCommand command,
                          std::optional<bool> play) {
    // Desktop players and the browser give the final answer for their items: a failure there does
    // not fall through to the menus or the media key.
    if (item.desktop)
        return DesktopMedia::control(item, command, play);
    if (item.youtube) {
        // An explicit `play` wins; without one, a toggle asks for the opposite of the item's
        // state, so a playing item gets "pause".
        std::string action = command == PlaybackCommand::back      ? "back"
                             : command == PlaybackCommand::forward ? "forward"
                             : play.value_or(!item.playing)        ? "play"
                                                                   : "pause";
        const auto result = chrome_ ? chrome_->perform(action, item, std::nullopt) : std::nullopt;
        return result && result->ok;
    }
    if (!trusted())
        return false;
    const auto application = firstRunning(item.bundle);
    if (!application)
        return false;

    if (item.bundle == PlayerBundles::spotify) {
        const auto menuItem = SpotifyInterface::playbackMenuItem(
            Accessibility::app(application->pid), spotifyTitles(command));
        // A failed press does not return here. A toggle goes on to the media key at the end, while
        // a skip ends in false.
        if (press(menuItem)) {
            // A skip is confirmed by the next notification or window reading.
            if (command != PlaybackCommand::toggle)
                spotify_.skipSent(application->pid);
            return true;
        }
    }
    if (item.bundle == PlayerBundles::podcast) {
        if (press(PodcastReader::control(Accessibility::app(application->pid),
                                         podcastIdentifiers(command))))
            return true;
    }
    // The media key route offers play/pause alone, so back and forward have no fallback.
    if (command != PlaybackCommand::toggle)
        return false;
    return os().mediaKeys && os().mediaKeys->postPlayPause();
}

// Checks the request, then picks one route: desktop, browser, Spotify or Podcasts.
// `shouldContinue` must hold a function, because calling an empty std::function throws. It is
// asked before desktop and browser seeks and repeatedly during a Spotify seek; the Podcasts route,
// a single write, does not ask it.
MediaSource::SeekResult MediaSource::seek(const MediaItem& item, double seconds,
                                          const std::function<bool()>& shouldContinue) {
    // The duration has to be positive and finite before anything else: it bounds the target,
    // identifies Spotify's slider and is the divisor in the Podcasts conversion.
    if (!std::isfinite(item.duration) || item.duration <= 0)
        return SeekResult::unavailable();
    const bool seekable = item.bundle == PlayerBundles::spotify ||
                          item.bundle == PlayerBundles::podcast || item.youtube ||
                          (item.desktop && item.desktop->seek);
    // Both ends are allowed, so 0 and the exact duration are valid targets.
    if (!seekable || !std::isfinite(seconds) || seconds < 0 || seconds > item.duration)
        return SeekResult::unavailable();

    if (item.desktop) {
        if (!shouldContinue())
            return SeekResult::unavailable();
        const auto position = DesktopMedia::seek(item, seconds);
        return position ? SeekResult::applied(*position) : SeekResult::unavailable();
    }
    if (item.youtube) {
        if (!shouldContinue() || !chrome_)
            return SeekResult::unavailable();
        const auto result = chrome_->perform("seek", item, seconds);
        // A success without a position, or with one outside the item, is treated as a failure,
        // because the caller is given this position as the result.
        if (result && result->ok && result->position && *result->position >= 0 &&
            *result->position <= item.duration)
            return SeekResult::applied(*result->position);
        return SeekResult::unavailable();
    }
    const auto application = firstRunning(item.bundle);
    if (!application)
        return SeekResult::unavailable();

    if (item.bundle == PlayerBundles::spotify) {
        // The seek goes ahead only if the item is still the one known for this process; otherwise
        // the presses would move a different track.
        const auto* known = spotify_.playbackOf(application->pid);
        if (!trusted() || !known || known->identity != item.identity)
            return SeekResult::unavailable();
        const auto result = seekSpotify(*application, seconds, item, shouldContinue);
        // Records the position that was reached, which can be a few seconds from the one
        // requested.
        if (result.kind == SeekResult::Kind::applied)
            spotify_.seeked(application->pid, result.seconds);
        return result;
    }
    if (!trusted())
        return SeekResult::unavailable();
    return seekPodcast(*application, seconds, item);
}

// Works as a feedback loop: read the slider, send a burst of menu presses towards the target, wait
// for the slider to show the move, then correct from the new reading. From 30 s to 95 s the first
// burst is 65 / 5 = 13 presses. A correction may go the other way if the burst overshot.
MediaSource::SeekResult MediaSource::seekSpotify(const platform::RunningApplication& application,
                                                 double target, const MediaItem& item,
                                                 const std::function<bool()>& shouldContinue) {
    const auto element = Accessibility::app(application.pid);
    SpotifyInterface::exposeFullTree(element);
    const auto slider = findPositionSlider(element, item.duration);
    // A slider that was not found and one without a readable value are reported alike, as needing
    // the player's window.
    const auto value = slider ? number(slider, "AXValue") : std::nullopt;
    if (!value)
        return SeekResult::needsPlayerWindow();

    double current = *value / 1000;
    const int steps = static_cast<int>(std::ceil(std::abs(target - current) / seekStep));
    // Spare presses for corrections: 12 on short seeks, a tenth on long ones. 13 steps allow 25
    // presses and 200 steps allow 220; at 120 both formulas give 132, so there is no jump.
    const int budget = steps < 120 ? steps + 12 : steps + steps / 10;
    int used = 0;
    const auto farFromTarget = [&] { return std::abs(target - current) > stopTolerance; };

    // Already within 3 s of the target, nothing is pressed and the final test reports the current
    // position as applied.
    if (farFromTarget() && budget > 0 && shouldContinue()) {
        do {
            const bool forward = target > current;
            // Looked up again for each burst, since the direction can change after an overshoot.
            const auto menuItem = SpotifyInterface::playbackMenuItem(
                element, forward ? seekForwardTitles : seekBackwardTitles);
            if (!menuItem)
                return seekDiagnostic("Spotify’s background seek command is unavailable");

            // A gap of 7 s rounds to one press. The cap keeps a burst within both the maximum and
            // what is left of the budget, which the loop condition holds above zero.
            int presses = static_cast<int>(std::lround(std::abs(target - current) / seekStep));
            presses = std::min({std::max(presses, 1), maximumBurst, budget - used});
            // Leaves one second before the end. In a 200 s track at 187 s, 12 / 5 truncates to 2
            // presses and lands on 197. At 196 s there is no room, and since the target cannot lie
            // beyond the end, the current position is accepted as the result.
            if (forward) {
                // Pressing past the end would skip to the next track.
                const int room = std::max(
                    0, static_cast<int>(std::trunc((item.duration - 1 - current) / seekStep)));
                presses = std::min(presses, room);
                if (presses == 0)
                    return SeekResult::applied(current);
            }

            for (int pressed = 0; pressed < presses; ++pressed) {
                // Asked before presses 0, 8 and 16 of a burst. Stopping here leaves the presses
                // already sent in effect.
                if (pressed % pressesPerStaleCheck == 0 && !shouldContinue())
                    return SeekResult::unavailable();
                if (!press(menuItem))
                    return seekDiagnostic("Spotify rejected the background seek command");
                if (pressed + 1 < presses)
                    sleep(pressInterval);
            }

            // Going back stops at the start: two presses from 8 s are expected to reach 0, not -2.
            const double expected =
                std::max(0.0, current + (forward ? 1 : -1) * seekStep * presses);
            // Starts both the time limit and the allowance for playback that continues while the
            // slider is watched.
            const double burstEnded = now();
            std::optional<double> accepted;
            std::optional<double> lastReading;
            bool moved = false;
            while (!accepted && now() - burstEnded < movementWait) {
                sleep(movementPoll);
                const auto maximum = number(slider, "AXMaxValue");
                // A changed maximum means another track has taken over the slider, so its position
                // says nothing about this seek.
                if (!maximum || std::abs(*maximum / 1000 - item.duration) > sliderDurationTolerance)
                    return SeekResult::unavailable();
                const auto position = number(slider, "AXValue");
                // One unreadable position is not an error; polling goes on until the time limit.
                if (!position)
                    continue;
                const double reading = *position / 1000;
                lastReading = reading;
                // Stays true once set. Ordinary playback advances about a second during the wait,
                // too little to pass for a forward move of 2.5 s.
                moved = moved || (forward ? reading > current + 2.5 : reading < current - 2);
                const double drift = item.playing ? now() - burstEnded : 0;
                // With 95 s expected and 0.5 s elapsed while playing, readings from 93.4 to 97.1
                // are accepted. A paused item gets no extra time at the upper end.
                if (moved && reading >= expected - 1.6 && reading <= expected + 1.6 + drift)
                    accepted = reading;
            }
            if (!accepted && !moved)
                return seekDiagnostic("Spotify did not report moving after the background seek");
            // If the slider moved but did not settle near the expected place, the last reading
            // becomes the new start and the next burst corrects it. `lastReading` is set here,
            // because `moved` can become true only after a reading.
            current = accepted ? *accepted : *lastReading;
            // Counts presses sent rather than distance covered, so the loop ends even if the
            // player answers with smaller steps.
            used += presses;
        } while (farFromTarget() && used < budget && shouldContinue());
    }

    // A request that went stale is not reported as applied, even when the position is right.
    if (shouldContinue() && std::abs(target - current) <= successTolerance)
        return SeekResult::applied(current);
    return SeekResult::unavailable();
}

MediaSource::SeekResult MediaSource::seekPodcast(const platform::RunningApplication& application,
                                                 double target, const MediaItem& item) {
    const auto element = Accessibility::app(application.pid);
    const auto windows = Accessibility::value(element, "AXWindows");
    const auto* list =
        windows ? std::get_if<std::vector<platform::ElementRef>>(&*windows) : nullptr;
    // No window at all asks for the player's window; a window without the mini player's slider is
    // reported as unavailable below.
    if (!list || list->empty())
        return SeekResult::needsPlayerWindow();
    const auto contentView = PodcastReader::miniPlayer(element);
    const auto slider = contentView ? podcastSlider(contentView) : nullptr;
    if (!slider)
        return SeekResult::unavailable();
    const auto minimum = number(slider, "AXMinValue");
    const auto maximum = number(slider, "AXMaxValue");
    if (!minimum || !maximum || *maximum <= *minimum)
        return SeekResult::unavailable();
    // Scales the target to the slider's own range: 450 s of an 1800 s episode on a slider from 0
    // to 1 becomes 0.25. The check above rules out an empty or reversed range.
    const double value = *minimum + target * (*maximum - *minimum) / item.duration;
    auto* service = os().accessibility;
    if (!service || !service->setAttribute(slider, "AXValue", value))
        return SeekResult::unavailable();
    // Reports the requested position once the write is accepted; unlike the Spotify route, it does
    // not read the slider back.
    return SeekResult::applied(target);
}

// Brings a running instance forward and asks for a launch by bundle identifier only when there is
// none.
void MediaSource::openPlayer(const MediaItem& item) {
    auto* workspace = os().workspace;
    if (!workspace)
        return;
    if (const auto application = firstRunning(item.bundle)) {
        workspace->activate(*application);
        return;
    }
    workspace->openApplication(item.bundle, true, nullptr);
}

// Traces the reason if a tracer is set and returns the failure itself, so a failing step can
// report and return in one statement.
MediaSource::SeekResult MediaSource::seekDiagnostic(std::string_view message) const {
    if (trace_)
        trace_(message);
    return SeekResult::unavailable();
}

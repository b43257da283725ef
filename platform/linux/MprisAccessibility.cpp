/*
 * Presents an MPRIS player as a tree of interface elements that is built as it is asked for and
 * not stored here. An element carries just a kind, the application's pid, a shared timeout and a
 * title. Reads, writes and presses each cast the element back to Element, find the application's
 * player afresh through playerOf, then decide by the kind. An element kept by a caller therefore
 * follows whichever player stands for the pid at that moment, and goes quiet while there is none.
 * Reads are worked out from the snapshot; moving the slider and pressing an item go to the watcher
 * with the element's timeout.
 */
#include "platform/linux/MprisAccessibility.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <glib.h>

namespace platform::linux_impl {

namespace {

// Selects the branch in children, read, setAttribute and performAction. A new kind also needs an
// entry in read's table of roles, or asking for its role throws.
enum class Kind {
    Application,
    MenuBar,
    PlaybackMenuBarItem,
    PlaybackMenu,
    MenuItem,
    Window,
    NowPlayingBar,
    TitleLink,
    ArtistLink,
    Slider
};

// What a "Playback" menu item does, and when the player lets it.
struct MenuCommand {
    // Also the key by which menuCommand and press recognise the item, so a changed title must be
    // changed in press too.
    const char* title;
    bool (*enabled)(const MprisCapabilities&);
};

// The order here is the order of the items in the menu. The lambdas capture nothing, which lets
// them convert to plain function pointers. They leave out canControl, which read adds for all
// items alike.
const std::vector<MenuCommand>& menuCommands() {
    static const std::vector<MenuCommand> commands{
        {"Play/Pause", [](const MprisCapabilities& can) { return can.canPlay || can.canPause; }},
        {"Previous", [](const MprisCapabilities& can) { return can.canGoPrevious; }},
        {"Next", [](const MprisCapabilities& can) { return can.canGoNext; }},
        {"Seek Forward", [](const MprisCapabilities& can) { return can.canSeek; }},
        {"Seek Backward", [](const MprisCapabilities& can) { return can.canSeek; }},
    };
    return commands;
}

// Exact match; an unknown title gives null, which read reports as a disabled item.
const MenuCommand* menuCommand(std::string_view title) {
    for (const auto& command : menuCommands())
        if (title == command.title)
            return &command;
    return nullptr;
}

// Percent-encodes all but the unreserved characters, UTF-8 bytes included, so a name stays one
// path segment: "AC/DC" becomes "AC%2FDC". GLib allocates the result, hence the copy before
// g_free.
std::string escaped(const std::string& text) {
    gchar* escaped = g_uri_escape_string(text.c_str(), nullptr, FALSE);
    std::string result(escaped);
    g_free(escaped);
    return result;
}

// "<kind>/<id>" of a Spotify id in either of the forms Spotify has used; empty otherwise.
std::string spotifyPath(const std::string& trackId) {
    // Stays empty when neither prefix matches, and the check for a slash below then turns it down.
    std::string path;
    if (trackId.starts_with("/com/spotify/"))
        path = trackId.substr(std::string_view("/com/spotify/").size());
    else if (trackId.starts_with("spotify:")) {
        // "spotify:track:abc" becomes "track/abc", the same as "/com/spotify/track/abc" gives
        // above.
        path = trackId.substr(std::string_view("spotify:").size());
        std::replace(path.begin(), path.end(), ':', '/');
    }
    // Exactly one slash with text on both sides passes: "track/abc" does, while "track", "/abc",
    // "track/" and "user/x/playlist/y" give an empty result.
    const auto slash = path.find('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 == path.size() ||
        path.find('/', slash + 1) != std::string::npos)
        return {};
    return path;
}

} // namespace

// Constant but for the timeout behind the shared pointer. Walking the tree twice gives different
// objects for the same control, so comparing pointers does not tell whether two elements are the
// same one.
class MprisAccessibility::Element : public AccessibilityElement {
public:
    Element(Kind kind, pid_t pid, std::shared_ptr<std::atomic<double>> timeout,
            std::string title = {})
        : kind(kind), pid(pid), timeout(std::move(timeout)), title(std::move(title)) {}

    // Hands on the timeout pointer, not its value, so a timeout set later on one element also
    // holds for its parents and siblings.
    ElementRef child(Kind childKind, std::string childTitle = {}) const {
        return std::make_shared<Element>(childKind, pid, timeout, std::move(childTitle));
    }

    const Kind kind;
    // The application's process, which may differ from the player's own when a helper runs the
    // player.
    const pid_t pid;
    // Shared by every element reached from one application element.
    const std::shared_ptr<std::atomic<double>> timeout;
    const std::string title; // the menu item's
};

MprisAccessibility::MprisAccessibility(MprisWatcher& watcher,
                                       std::function<std::optional<pid_t>(pid_t)> applicationOf)
    : watcher_(watcher), applicationOf_(std::move(applicationOf)) {}

ElementRef MprisAccessibility::application(pid_t pid) {
    // Each call starts a separate tree with its own timeout of one second; setting it in one tree
    // leaves the others as they were.
    return std::make_shared<Element>(Kind::Application, pid,
                                     std::make_shared<std::atomic<double>>(1.0));
}

bool MprisAccessibility::owns(const ElementRef& element) {
    // The cast of a null element gives null, so null counts as not owned.
    return dynamic_cast<const Element*>(element.get()) != nullptr;
}

std::optional<MprisPlayerSnapshot> MprisAccessibility::playerOf(pid_t pid) {
    // A player owned by the process itself wins; the others are traced to their application when
    // there is no such player. An empty answer from applicationOf equals no pid, so that player is
    // passed over.
    auto candidates = watcher_.playersOfProcess(pid);
    if (candidates.empty() && applicationOf_) {
        for (auto& player : watcher_.players())
            if (player.pid > 0 && applicationOf_(player.pid) == pid)
                candidates.push_back(std::move(player));
    }
    if (candidates.empty())
        return std::nullopt;
    // One application may run several players: the one playing, else the latest to play.
    return *std::max_element(candidates.begin(), candidates.end(),
                             [](const auto& a, const auto& b) {
                                 // Playing is compared first and the time breaks ties: a player
                                 // playing since 10 beats a paused one last heard at 50, and of
                                 // two paused ones at 30 and 50 the second wins.
                                 return std::pair(a.playing(), a.lastPlayingAt) <
                                        std::pair(b.playing(), b.lastPlayingAt);
                             });
}

void MprisAccessibility::setMessagingTimeout(const ElementRef& element, double seconds) {
    // Another source's element, or a timeout that is zero, negative, infinite or NaN, leaves the
    // former value in place.
    if (const auto* mine = dynamic_cast<const Element*>(element.get());
        mine && std::isfinite(seconds) && seconds > 0)
        mine->timeout->store(seconds);
}

std::optional<AccessibilityValue> MprisAccessibility::attribute(const ElementRef& element,
                                                                std::string_view name) {
    const auto* mine = dynamic_cast<const Element*>(element.get());
    if (!mine)
        return std::nullopt;
    // Looked up for each read, so two reads of one element may describe different tracks or even
    // different players.
    const auto player = playerOf(mine->pid);
    if (!player)
        return std::nullopt;
    return read(*mine, name, *player);
}

std::vector<ElementRef> MprisAccessibility::children(const Element& element,
                                                     const MprisPlayerSnapshot& player) {
    switch (element.kind) {
    case Kind::Application:
        return {element.child(Kind::MenuBar), element.child(Kind::Window)};
    case Kind::MenuBar:
        return {element.child(Kind::PlaybackMenuBarItem, "Playback")};
    case Kind::PlaybackMenuBarItem:
        return {element.child(Kind::PlaybackMenu, "Playback")};
    case Kind::PlaybackMenu: {
        std::vector<ElementRef> items;
        for (const auto& command : menuCommands())
            items.push_back(element.child(Kind::MenuItem, command.title));
        return items;
    }
    case Kind::Window:
        return {element.child(Kind::NowPlayingBar)};
    case Kind::NowPlayingBar: {
        // Parts without data are left out instead of shown empty. A stream of unknown length, for
        // example, has no slider, so callers should find parts by role, not by index.
        std::vector<ElementRef> parts;
        if (!player.metadata.title.empty())
            parts.push_back(element.child(Kind::TitleLink));
        if (!player.metadata.artists.empty() && !player.metadata.artists.front().empty())
            parts.push_back(element.child(Kind::ArtistLink));
        if (player.metadata.lengthMicroseconds && player.positionMicroseconds)
            parts.push_back(element.child(Kind::Slider));
        return parts;
    }
    default:
        return {};
    }
}

std::optional<AccessibilityValue> MprisAccessibility::read(const Element& element,
                                                           std::string_view name,
                                                           const MprisPlayerSnapshot& player) {
    const auto& metadata = player.metadata;
    // The names up to the title are answered before the switch on kind, so that they hold for
    // elements of any kind.
    if (name == "AXChildren")
        return children(element, player);
    if (name == "AXDOMIdentifier")
        return std::string();
    if (name == "AXDescription")
        return std::string(element.kind == Kind::NowPlayingBar ? "Now playing bar" : "");
    if (name == "AXRole") {
        // Built once, on first use; at() throws for a kind that is not listed.
        static const std::map<Kind, const char*> roles{{Kind::Application, "AXApplication"},
                                                       {Kind::MenuBar, "AXMenuBar"},
                                                       {Kind::PlaybackMenuBarItem, "AXMenuBarItem"},
                                                       {Kind::PlaybackMenu, "AXMenu"},
                                                       {Kind::MenuItem, "AXMenuItem"},
                                                       {Kind::Window, "AXWindow"},
                                                       {Kind::NowPlayingBar, "AXGroup"},
                                                       {Kind::TitleLink, "AXLink"},
                                                       {Kind::ArtistLink, "AXLink"},
                                                       {Kind::Slider, "AXSlider"}};
        return std::string(roles.at(element.kind));
    }
    if (name == "AXTitle") {
        switch (element.kind) {
        case Kind::Application:
        case Kind::Window:
            return player.identity;
        case Kind::TitleLink:
            return metadata.title;
        case Kind::ArtistLink:
            return metadata.artists.empty() ? std::string() : metadata.artists.front();
        default:
            // The fixed title given at creation, empty for the menu bar, the bar's group and the
            // slider.
            return element.title;
        }
    }
    switch (element.kind) {
    case Kind::Application:
        if (name == "AXMenuBar")
            return element.child(Kind::MenuBar);
        if (name == "AXWindows")
            return std::vector<ElementRef>{element.child(Kind::Window)};
        break;
    case Kind::MenuItem:
        if (name == "AXEnabled") {
            // With canControl false the item is disabled whatever else the player offers.
            // Otherwise "Play/Pause" is enabled by canPause alone even when canPlay is false.
            const auto* command = menuCommand(element.title);
            return command && player.can.canControl && command->enabled(player.can);
        }
        break;
    case Kind::TitleLink:
        if (name == "AXURL")
            return itemLink(metadata);
        break;
    case Kind::ArtistLink:
        // Players name the artist only: the link says it is the artist's, by name.
        if (name == "AXURL" && !metadata.artists.empty())
            return "https://open.spotify.com/artist/" + escaped(metadata.artists.front());
        break;
    case Kind::Slider: {
        if (name == "AXMinValue")
            return 0.0;
        // Microseconds to milliseconds: 215000000 gives 215000.0. Without a length there is no
        // maximum to report.
        if (name == "AXMaxValue" && metadata.lengthMicroseconds)
            return static_cast<double>(*metadata.lengthMicroseconds) / 1000.0;
        // Worked out for the present moment from the snapshot, then turned from seconds into the
        // slider's milliseconds.
        if (name == "AXValue")
            if (const auto position = player.positionAt(watcher_.mediaTime()))
                return *position * 1000.0;
        if (name == "AXEnabled")
            return player.can.canControl && player.can.canSeek;
        break;
    }
    default:
        break;
    }
    // Reached when the kind lacks the attribute or the player gave no value for it.
    return std::nullopt;
}

bool MprisAccessibility::setAttribute(const ElementRef& element, std::string_view name,
                                      const AccessibilityValue& value) {
    const auto* mine = dynamic_cast<const Element*>(element.get());
    if (!mine)
        return false;
    // Comes before the tree switches are accepted, so an application without a player refuses
    // those as well.
    const auto player = playerOf(mine->pid);
    if (!player)
        return false;
    // The whole tree is always there: asking for it succeeds.
    if (mine->kind == Kind::Application &&
        (name == "AXManualAccessibility" || name == "AXEnhancedUserInterface"))
        return true;
    // A value of another type gives null here and is refused below, not converted.
    const auto* milliseconds = std::get_if<double>(&value);
    if (mine->kind != Kind::Slider || name != "AXValue" || !milliseconds ||
        !std::isfinite(*milliseconds) || *milliseconds < 0)
        return false;
    // Milliseconds go back to seconds first: 90000.0 becomes 90.0. The track id comes from the
    // same snapshot as the bus name, tying the move to the track that was shown.
    return watcher_.setPosition(player->busName, player->metadata.trackId,
                                microsecondsFromSeconds(*milliseconds / 1000.0),
                                mine->timeout->load());
}

bool MprisAccessibility::performAction(const ElementRef& element, std::string_view action) {
    const auto* mine = dynamic_cast<const Element*>(element.get());
    if (!mine || action != "AXPress" || mine->kind != Kind::MenuItem)
        return false;
    const auto player = playerOf(mine->pid);
    // Without a player the right side is not evaluated, so the empty optional is not dereferenced.
    return player && press(*mine, *player);
}

bool MprisAccessibility::press(const Element& element, const MprisPlayerSnapshot& player) {
    using Command = MprisWatcher::Command;
    const double timeout = element.timeout->load();
    // 5.0 seconds become 5000000 microseconds; seeking backward passes the same step negated.
    const auto step = static_cast<std::int64_t>(seekStepSeconds * 1e6);
    const std::string_view title = element.title;
    if (title == "Play/Pause")
        return watcher_.send(player.busName, Command::PlayPause, timeout);
    if (title == "Previous")
        return watcher_.send(player.busName, Command::Previous, timeout);
    if (title == "Next")
        return watcher_.send(player.busName, Command::Next, timeout);
    if (title == "Seek Forward")
        return watcher_.seek(player.busName, step, timeout);
    if (title == "Seek Backward")
        return watcher_.seek(player.busName, -step, timeout);
    // A title added to menuCommands without a branch here shows in the menu, but pressing it ends
    // in false.
    return false;
}

std::string MprisAccessibility::itemLink(const MprisMetadata& metadata) {
    // A usable Spotify id takes precedence even when the player also gives a URL; any other id
    // falls through to that URL, which may be empty.
    if (const auto path = spotifyPath(metadata.trackId); !path.empty())
        return "https://open.spotify.com/" + path;
    return metadata.url;
}

} // namespace platform::linux_impl

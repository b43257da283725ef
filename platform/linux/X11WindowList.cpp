/*
 * Lists the visible windows of the X desktop, front to back, and keeps the list until something
 * changes. onScreenWindows connects, selects root window events, drains those that arrived, and
 * returns the kept list if it survived; otherwise stackingOrder and describe read it anew.
 * changes_ goes up whenever the kept list may be out of date, so changeCount lets a caller detect
 * a change without a new read. The public reads and stopFollowingChanges share this state under
 * the mutex, and the private helpers expect it to be held.
 */
#include "platform/linux/X11WindowList.h"

#include "platform/linux/LinuxClock.h"
#include "platform/linux/ScreenSpace.h"

#include <algorithm>
#include <cstdint>

namespace platform::linux_impl {

namespace {

constexpr double retryPause = 5.0;

bool contains(const std::vector<uint32_t>& words, xcb_atom_t atom) {
    return std::find(words.begin(), words.end(), atom) != words.end();
}

// All requests for one window, sent before any reply is read.
struct WindowRequests {
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_geometry_cookie_t geometry;
    // Geometry gives a position relative to the parent, often a window manager's frame, so the
    // position on the root window needs this request of its own.
    xcb_translate_coordinates_cookie_t origin;
    xcb_get_property_cookie_t pid;
    xcb_get_property_cookie_t opacity;
    xcb_get_property_cookie_t state;
    xcb_get_property_cookie_t type;
};

template <typename Reply> XcbReply<Reply> take(Reply* reply, xcb_generic_error_t* error) {
    std::free(error);
    return XcbReply<Reply>(reply);
}

} // namespace

// The fields stand in the order of the names passed to atoms() in connect(), which fills them by
// position. A change to one order needs the same change to the other.
struct X11WindowList::Atoms {
    xcb_atom_t clientListStacking;
    xcb_atom_t pid;
    xcb_atom_t opacity;
    xcb_atom_t state;
    xcb_atom_t hidden;
    xcb_atom_t windowType;
    xcb_atom_t typeDock;
    xcb_atom_t typeDesktop;
};

X11WindowList::X11WindowList(const DisplayScale* scale) : scale_(scale) {}
// Defined after Atoms because destroying the unique_ptr that holds it needs the complete type.
X11WindowList::~X11WindowList() = default;

bool X11WindowList::connect() {
    if (connection_ && !connection_->failed())
        return true;
    connection_.reset();
    if (monotonicSeconds() < nextAttempt_)
        return false;
    connection_ = XcbConnection::open();
    if (connection_) {
        auto found = connection_->atoms(
            {"_NET_CLIENT_LIST_STACKING", "_NET_WM_PID", "_NET_WM_WINDOW_OPACITY", "_NET_WM_STATE",
             "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DOCK",
             "_NET_WM_WINDOW_TYPE_DESKTOP"});
        ++changes_; // a new connection may see another desktop
        // One missing atom makes the connection unusable here: it is closed and tried again after
        // the pause.
        if (std::find(found.begin(), found.end(), XCB_ATOM_NONE) == found.end()) {
            atoms_ = std::make_unique<Atoms>(Atoms{found[0], found[1], found[2], found[3], found[4],
                                                   found[5], found[6], found[7]});
            known_.reset();
            // An event selection belongs to the connection that made it, so a new connection has
            // to select again.
            following_ = false;
            return true;
        }
    }
    connection_.reset();
    nextAttempt_ = monotonicSeconds() + retryPause;
    return false;
}

std::optional<std::vector<WindowInfo>> X11WindowList::onScreenWindows() {
    std::lock_guard guard(mutex_);
    if (!connect())
        return std::nullopt;
    const double scale = scale_ ? scale_->factor() : 1.0;
    // Selecting comes before reading, so a change made during the read leaves an event that
    // discards the list at the next call.
    if (!following_)
        selectChanges(true);
    noteChanges();
    // Bounds are stored already scaled, so a list read at scale 1 is wrong at scale 2 even if no
    // window moved.
    if (knownScale_ != scale) {
        known_.reset();
        ++changes_;
    }
    if (known_ && !connection_->failed())
        return *known_;
    std::optional<std::vector<WindowInfo>> windows;
    if (auto order = stackingOrder())
        windows = describe(*order);
    if (connection_->failed()) {
        // The display went away mid-read: what was read is not the desktop any more.
        connection_.reset();
        known_.reset();
        ++changes_;
        nextAttempt_ = monotonicSeconds() + retryPause;
        return std::nullopt;
    }
    known_ = windows;
    knownScale_ = scale;
    return windows;
}

void X11WindowList::noteChanges() {
    bool changed = false;
    // The kind of event does not matter: any of them discards the list. A burst of ten drained
    // together raises the count by one.
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_->get())) {
        changed = true;
        std::free(event);
    }
    if (changed) {
        known_.reset();
        ++changes_;
    }
}

// Other clients select these on the root window too: each gets its own. Requests are handled
// in order, so every change after the selection reaches us, before any later read's answer.
void X11WindowList::selectChanges(bool follow) {
    const uint32_t events =
        follow ? XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY : 0;
    xcb_change_window_attributes(connection_->get(), connection_->root(), XCB_CW_EVENT_MASK,
                                 &events);
    xcb_flush(connection_->get());
    following_ = follow;
    known_.reset();
    ++changes_;
}

void X11WindowList::stopFollowingChanges() {
    std::lock_guard guard(mutex_);
    if (!connection_ || connection_->failed() || !following_)
        return;
    // This also discards the kept list, so changeCount gives nothing until onScreenWindows selects
    // the events again and reads.
    selectChanges(false);
    // What came before the server took that in is drained here or at the next read.
    noteChanges();
}

std::optional<std::uint64_t> X11WindowList::changeCount() {
    // Never waits for a read in progress on another thread; the caller gets no count instead.
    std::unique_lock guard(mutex_, std::try_to_lock);
    if (!guard.owns_lock() || !connection_ || !known_ || !following_)
        return std::nullopt;
    // Draining may discard the list and raise the count. With 7 before and an event waiting, this
    // call returns 8, and the next returns nothing until the list is read again.
    noteChanges();
    if (connection_->failed() || (scale_ ? scale_->factor() : 1.0) != knownScale_)
        return std::nullopt;
    return changes_;
}

// The managed windows, frontmost first; absent when no window manager publishes the list.
std::optional<std::vector<xcb_window_t>> X11WindowList::stackingOrder() {
    auto* connection = connection_->get();
    constexpr uint32_t maximumWindows = 4096;
    auto reply = propertyReply(connection, xcb_get_property(connection, 0, connection_->root(),
                                                            atoms_->clientListStacking,
                                                            XCB_ATOM_WINDOW, 0, maximumWindows));
    // A missing property has another type and gives nothing, while a published but empty list
    // gives an empty vector.
    if (!reply || reply->type != XCB_ATOM_WINDOW)
        return std::nullopt;
    auto windows = propertyWords(reply.get());
    std::reverse(windows.begin(), windows.end()); // the property lists bottom to top
    return windows;
}

std::vector<WindowInfo> X11WindowList::describe(const std::vector<xcb_window_t>& frontToBack) {
    auto* connection = connection_->get();
    const xcb_window_t root = connection_->root();
    constexpr uint32_t maximumAtoms = 32;
    std::vector<WindowRequests> requests;
    requests.reserve(frontToBack.size());
    // Seven requests per window are queued before any reply is awaited, so the wait does not grow
    // by a round trip for each window.
    for (xcb_window_t window : frontToBack) {
        requests.push_back({
            xcb_get_window_attributes(connection, window),
            xcb_get_geometry(connection, window),
            xcb_translate_coordinates(connection, window, root, 0, 0),
            xcb_get_property(connection, 0, window, atoms_->pid, XCB_ATOM_CARDINAL, 0, 1),
            xcb_get_property(connection, 0, window, atoms_->opacity, XCB_ATOM_CARDINAL, 0, 1),
            xcb_get_property(connection, 0, window, atoms_->state, XCB_ATOM_ATOM, 0, maximumAtoms),
            xcb_get_property(connection, 0, window, atoms_->windowType, XCB_ATOM_ATOM, 0,
                             maximumAtoms),
        });
    }

    std::vector<WindowInfo> windows;
    for (const auto& request : requests) {
        xcb_generic_error_t* error = nullptr;
        auto attributes =
            take(xcb_get_window_attributes_reply(connection, request.attributes, &error), error);
        auto geometry = take(xcb_get_geometry_reply(connection, request.geometry, &error), error);
        auto origin =
            take(xcb_translate_coordinates_reply(connection, request.origin, &error), error);
        // The properties are read even for a window skipped below, so that no reply is left
        // waiting in xcb.
        auto pid = propertyWords(propertyReply(connection, request.pid).get());
        auto opacity = propertyWords(propertyReply(connection, request.opacity).get());
        auto state = propertyWords(propertyReply(connection, request.state).get());
        auto types = propertyWords(propertyReply(connection, request.type).get());

        // Gone since the list was read, unmapped (another workspace), or minimised.
        if (!attributes || !geometry || !origin ||
            attributes->map_state != XCB_MAP_STATE_VIEWABLE || contains(state, atoms_->hidden))
            continue;
        // The first type the window names decides; none at all means a normal window.
        if (!types.empty() && types.front() == atoms_->typeDesktop)
            continue;

        WindowInfo info;
        // Docks and panels are placed on the status level; other windows get layer 0.
        info.layer = !types.empty() && types.front() == atoms_->typeDock ? statusWindowLevel() : 0;
        // Opacity spans the full 32-bit range: 0xffffffff gives 1.0 and 0x80000000 about 0.5.
        // Without the property the default of WindowInfo stays.
        if (!opacity.empty())
            info.alpha = static_cast<double>(opacity.front()) / 0xffffffffu;
        // Zero and values too large for a pid_t leave the owner unset.
        if (!pid.empty() && pid.front() > 0 && pid.front() <= static_cast<uint32_t>(INT32_MAX))
            info.ownerPid = static_cast<pid_t>(pid.front());
        const Rect device{static_cast<double>(origin->dst_x), static_cast<double>(origin->dst_y),
                          static_cast<double>(geometry->width),
                          static_cast<double>(geometry->height)};
        // Root coordinates are device pixels, so the rectangle is converted with the display scale
        // before it is stored.
        info.bounds = ScreenSpace{Rect{}, scale_ ? scale_->factor() : 1.0}.gdkFromDevice(device);
        windows.push_back(info);
    }
    return windows;
}

} // namespace platform::linux_impl

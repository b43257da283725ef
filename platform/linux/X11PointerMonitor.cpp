#include "platform/linux/X11PointerMonitor.h"

#include <glib.h>
#include <unistd.h>
#include <xcb/xinput.h>

namespace platform::linux_impl {

namespace {

// One display frame.
constexpr guint moveInterval = 16;
// How long a location stays good without motion: warps and monitor changes make none. Long
// enough that a countdown's one frame a second costs no round trip to the server.
constexpr gint64 locationLifetime = 5 * G_USEC_PER_SEC;
// Deep enough for a window manager's frame and its decorations around the client window.
constexpr int maximumWindowDepth = 8;

constexpr uint32_t leftButton = 1;
constexpr uint32_t rightButton = 3;

} // namespace

X11PointerMonitor::X11PointerMonitor(const DisplayScale* scale)
    : scale_(scale), clicks_([this] { selectRawEvents(); }), moves_([this] { selectRawEvents(); }) {
    connect();
}

X11PointerMonitor::~X11PointerMonitor() {
    disconnect();
}

bool X11PointerMonitor::global() const {
    return connection_ && !connection_->failed();
}

Subscription X11PointerMonitor::observeClicksElsewhere(std::function<void()> clicked) {
    return clicks_.add(std::move(clicked));
}

Subscription X11PointerMonitor::observeMoves(std::function<void()> moved) {
    return moves_.add(std::move(moved));
}

bool X11PointerMonitor::connect() {
    connection_ = XcbConnection::open();
    if (!connection_)
        return false;
    xcb_connection_t* connection = connection_->get();
    const auto* input = xcb_get_extension_data(connection, &xcb_input_id);
    if (!input || !input->present) {
        connection_.reset();
        return false;
    }
    inputOpcode_ = input->major_opcode;
    // Raw events reach every client that selects them, grabs or not, from version 2.1 on.
    auto inputVersion = xcb_input_xi_query_version(connection, 2, 2);
    const auto* randr = xcb_get_extension_data(connection, &xcb_randr_id);
    std::optional<xcb_randr_query_version_cookie_t> randrVersion;
    if (randr && randr->present)
        randrVersion = xcb_randr_query_version(connection, 1, 5);
    pidAtom_ = connection_->atoms({"_NET_WM_PID"}).front();

    XcbReply<xcb_input_xi_query_version_reply_t> input2(
        xcb_input_xi_query_version_reply(connection, inputVersion, nullptr));
    if (!input2 || input2->major_version < 2 ||
        (input2->major_version == 2 && input2->minor_version < 1)) {
        connection_.reset();
        return false;
    }
    if (randrVersion) {
        XcbReply<xcb_randr_query_version_reply_t> version(
            xcb_randr_query_version_reply(connection, *randrVersion, nullptr));
        randrMonitors_ = version && (version->major_version > 1 ||
                                     (version->major_version == 1 && version->minor_version >= 5));
    }

    // When the X server goes away the source ends; global() then says so from the connection.
    events_ = std::make_unique<XcbEventSource>(
        *connection_, "X11 pointer",
        [this](const XcbEventSource::Events& events) {
            for (const auto& event : events)
                handle(*event);
        },
        [] {});
    return true;
}

void X11PointerMonitor::disconnect() {
    if (moveTimer_) {
        g_source_destroy(moveTimer_);
        g_source_unref(moveTimer_);
        moveTimer_ = nullptr;
    }
    events_.reset();
    connection_.reset();
}

// Raw presses while anyone watches clicks; raw motion while anyone watches moves and no frame
// is already pending.
void X11PointerMonitor::selectRawEvents() {
    if (!connection_)
        return;
    uint32_t mask = 0;
    if (!clicks_.empty())
        mask |= XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS;
    if (!moves_.empty() && !moveTimer_)
        mask |= XCB_INPUT_XI_EVENT_MASK_RAW_MOTION;
    if (mask == selectedMask_)
        return;
    struct {
        xcb_input_event_mask_t header;
        uint32_t bits;
    } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, mask};
    xcb_input_xi_select_events(connection_->get(), connection_->root(), 1, &selection.header);
    xcb_flush(connection_->get());
    selectedMask_ = mask;
    if (!(mask & XCB_INPUT_XI_EVENT_MASK_RAW_MOTION))
        known_.reset(); // moves from now on go unseen
}

void X11PointerMonitor::handle(const xcb_generic_event_t& event) {
    if ((event.response_type & 0x7f) != XCB_GE_GENERIC)
        return;
    const auto& generic = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
    if (generic.extension != inputOpcode_)
        return;
    if (generic.event_type == XCB_INPUT_RAW_MOTION)
        rawMotion();
    else if (generic.event_type == XCB_INPUT_RAW_BUTTON_PRESS)
        rawPress(reinterpret_cast<const xcb_input_raw_button_press_event_t&>(event).detail);
}

void X11PointerMonitor::rawMotion() {
    known_.reset();
    if (moveTimer_ || moves_.empty())
        return;
    moveTimer_ = g_timeout_source_new(moveInterval);
    g_source_set_callback(
        moveTimer_,
        [](gpointer self) {
            static_cast<X11PointerMonitor*>(self)->deliverMoves();
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
    g_source_attach(moveTimer_, g_main_context_default());
    // No motion events until the frame is delivered: the callback reads the position then.
    selectRawEvents();
}

void X11PointerMonitor::deliverMoves() {
    g_source_unref(moveTimer_);
    moveTimer_ = nullptr;
    // Select motion again before the observers read the position, so no move is missed.
    selectRawEvents();
    moves_.call();
}

void X11PointerMonitor::rawPress(uint32_t button) {
    if ((button != leftButton && button != rightButton) || clicks_.empty())
        return;
    if (!pointerOverOwnWindow())
        clicks_.call();
}

bool X11PointerMonitor::pointerOverOwnWindow() {
    xcb_connection_t* connection = connection_->get();
    xcb_window_t window = connection_->root();
    for (int depth = 0; depth < maximumWindowDepth; ++depth) {
        XcbReply<xcb_query_pointer_reply_t> pointer(
            xcb_query_pointer_reply(connection, xcb_query_pointer(connection, window), nullptr));
        if (!pointer || pointer->child == XCB_WINDOW_NONE)
            return false;
        window = pointer->child;
        auto pid = propertyWords(
            propertyReply(connection, xcb_get_property(connection, 0, window, pidAtom_,
                                                       XCB_ATOM_CARDINAL, 0, 1))
                .get());
        if (!pid.empty())
            return pid.front() == static_cast<uint32_t>(::getpid());
    }
    return false;
}

std::optional<Point> X11PointerMonitor::location() {
    if (!connection_ || connection_->failed())
        return std::nullopt;
    // Without motion events selected nothing would say the pointer moved.
    const bool motionWatched = (selectedMask_ & XCB_INPUT_XI_EVENT_MASK_RAW_MOTION) != 0;
    const double scale = scale_ ? scale_->factor() : 1.0;
    const gint64 now = g_get_monotonic_time();
    if (known_ && motionWatched && known_->scale == scale &&
        now - known_->readAt < locationLifetime)
        return known_->point;
    auto point = queryLocation();
    if (motionWatched)
        known_ = KnownLocation{point, now, scale};
    return point;
}

std::optional<Point> X11PointerMonitor::queryLocation() {
    xcb_connection_t* connection = connection_->get();
    auto pointerCookie = xcb_query_pointer(connection, connection_->root());
    std::optional<xcb_randr_get_monitors_cookie_t> monitors;
    if (randrMonitors_)
        monitors = xcb_randr_get_monitors(connection, connection_->root(), 1);
    XcbReply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(connection, pointerCookie, nullptr));
    const double bottom = primaryBottom(monitors);
    // On another X screen the pointer is nowhere on ours.
    if (!pointer || !pointer->same_screen)
        return std::nullopt;
    const double scale = scale_ ? scale_->factor() : 1.0;
    return Point{pointer->root_x / scale, (bottom - pointer->root_y) / scale};
}

// The bottom edge of the primary monitor in root coordinates.
double X11PointerMonitor::primaryBottom(std::optional<xcb_randr_get_monitors_cookie_t> monitors) {
    const double rootBottom = connection_->rootHeight();
    if (!monitors)
        return rootBottom;
    XcbReply<xcb_randr_get_monitors_reply_t> reply(
        xcb_randr_get_monitors_reply(connection_->get(), *monitors, nullptr));
    if (!reply)
        return rootBottom;
    std::optional<double> first;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
         xcb_randr_monitor_info_next(&it)) {
        const double bottom = it.data->y + it.data->height;
        if (it.data->primary)
            return bottom;
        if (!first)
            first = bottom;
    }
    return first.value_or(rootBottom);
}

} // namespace platform::linux_impl

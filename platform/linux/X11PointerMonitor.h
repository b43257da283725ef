#pragma once

#include "platform/Observers.h"
#include "platform/PointerMonitor.h"
#include "platform/linux/DisplayScale.h"
#include "platform/linux/XcbConnection.h"
#include "platform/linux/XcbEventSource.h"

#include <memory>
#include <optional>
#include <xcb/randr.h>

typedef struct _GSource GSource;

namespace platform::linux_impl {

// The pointer across the X desktop from XInput2 raw events on the root window, read on a
// connection of its own that a GLib source on the default main context watches.
//
// - Raw events carry no position, so location() asks the server where the pointer is and turns
//   root coordinates into screen coordinates: x as is, y flipped about the bottom edge of the
//   primary monitor (RandR; the root window's height when RandR names no monitor). That is the
//   flip between global display coordinates (root coordinates) and screen coordinates. Root
//   coordinates are device pixels: at a scale of 2 they are halved, as GDK halves everything
//   the panel is placed and hit-tested in.
// - Moves are coalesced to one callback per frame (1/60 s): the first raw motion arms a short
//   timer and stops motion events until it fires, so a moving pointer costs at most about 60
//   wake-ups a second however fast the mouse reports.
// - A press of the left or right button counts as "elsewhere" unless the window under the
//   pointer names this process in _NET_WM_PID (the window itself, or the first window down the
//   stack under it that names a process, for windows inside a window manager's frame). This
//   covers every window of ours, override-redirect panel and menus included, with no wiring.
// - While nobody observes, no raw events are selected, so an idle program is not woken by the
//   pointer at all.
// - While moves are watched, the last answer of location() stays good until the next raw motion
//   (or for five seconds, for warps and monitor changes), so frames of a resting pointer cost no
//   round trip to the server.
// Without an X display (Wayland, none) the monitor is not global and knows no location.
// Main thread only.
class X11PointerMonitor : public PointerMonitor {
public:
    // `scale` (may be null for a scale of 1) must outlive the monitor.
    explicit X11PointerMonitor(const DisplayScale* scale = nullptr);
    ~X11PointerMonitor() override;
    X11PointerMonitor(const X11PointerMonitor&) = delete;
    X11PointerMonitor& operator=(const X11PointerMonitor&) = delete;

    std::optional<Point> location() override;
    Subscription observeClicksElsewhere(std::function<void()> clicked) override;
    Subscription observeMoves(std::function<void()> moved) override;
    bool global() const override;

private:
    bool connect();
    void disconnect();
    void selectRawEvents();
    void handle(const xcb_generic_event_t& event);
    void rawMotion();
    void rawPress(uint32_t button);
    void deliverMoves();
    bool pointerOverOwnWindow();
    double primaryBottom(std::optional<xcb_randr_get_monitors_cookie_t> monitors);
    std::optional<Point> queryLocation();

    // The last location asked of the server, with when (monotonic µs) and at what scale.
    struct KnownLocation {
        std::optional<Point> point;
        int64_t readAt = 0;
        double scale = 1;
    };

    const DisplayScale* scale_;
    std::unique_ptr<XcbConnection> connection_;
    std::unique_ptr<XcbEventSource> events_; // declared after the connection it reads
    uint8_t inputOpcode_ = 0;
    bool randrMonitors_ = false;
    xcb_atom_t pidAtom_ = XCB_ATOM_NONE;
    GSource* moveTimer_ = nullptr;
    uint32_t selectedMask_ = 0;
    std::optional<KnownLocation> known_;
    Observers<> clicks_;
    Observers<> moves_;
};

} // namespace platform::linux_impl

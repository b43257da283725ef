#pragma once

#include "platform/linux/XcbConnection.h"

#include <deque>
#include <functional>

typedef struct _GSource GSource;

namespace platform::linux_impl {

// Delivers the events of an xcb connection on the default main context, so nothing is polled:
// those readable on its descriptor, and those xcb already read while waiting for a reply, which
// leave nothing readable on the descriptor. Each wake-up hands over every event it found at
// once, so the owner can coalesce them. When the server goes away the source ends and `gone`
// is told (it may destroy the source). Main thread only.
class XcbEventSource {
public:
    using Events = std::deque<XcbReply<xcb_generic_event_t>>;

    // `connection` must outlive the source.
    XcbEventSource(XcbConnection& connection, const char* name,
                   std::function<void(const Events&)> deliver, std::function<void()> gone);
    ~XcbEventSource();
    XcbEventSource(const XcbEventSource&) = delete;
    XcbEventSource& operator=(const XcbEventSource&) = delete;

    // False once the server went away.
    bool attached() const { return source_ != nullptr; }

private:
    struct Callbacks;

    bool prepare();
    bool pending(bool readable) const { return readable || !queued_.empty(); }
    // Hands over every event; false once the connection is gone.
    bool dispatch();

    XcbConnection& connection_;
    std::function<void(const Events&)> deliver_;
    std::function<void()> gone_;
    Events queued_;
    GSource* source_ = nullptr;
    void* descriptor_ = nullptr;
};

} // namespace platform::linux_impl

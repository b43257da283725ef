#pragma once

#include "platform/linux/GLibHandles.h"

#include <atomic>
#include <chrono>
#include <gio/gio.h>
#include <memory>
#include <mutex>
#include <string>

namespace platform::linux_impl {

// The desktop's accessibility bus (AT-SPI), where applications publish their interface trees.
//
// The connection is private to this object, made on first use and made again after the bus
// went away (at most once per retry pause, so a desktop without the bus costs nothing per
// read). GDBus connections may be used from any thread: the readers call from the media and
// menu-bar queues without a lock of ours around the call itself. Every call waits at most the
// timeout it is given for the application to answer.
class AtspiBus {
public:
    using Reply = VariantPtr;

    // The bus at the given address; empty: the desktop's (AT_SPI_BUS_ADDRESS, else what the
    // session bus's org.a11y.Bus service names).
    explicit AtspiBus(std::string address = {});
    ~AtspiBus();
    AtspiBus(const AtspiBus&) = delete;
    AtspiBus& operator=(const AtspiBus&) = delete;

    // Calls a method and returns its reply tuple, or nothing on any failure: no bus, an
    // error reply, a reply of another type than `replyType`, or no answer within the timeout.
    // Takes ownership of a floating `parameters`.
    Reply call(const std::string& destination, const std::string& path, const char* interface,
               const char* method, GVariant* parameters, const char* replyType,
               int timeoutMilliseconds);

    // Whether the bus can be reached now (connecting if need be).
    bool reachable();

    // Method calls sent so far: what benchmarks count as round trips.
    long roundTrips() const { return roundTrips_.load(std::memory_order_relaxed); }

private:
    // The open connection (a new reference), or nullptr.
    GDBusConnection* connection();
    std::string findAddress() const;

    std::string fixedAddress_;
    std::mutex mutex_;
    GDBusConnection* connection_ = nullptr;
    std::chrono::steady_clock::time_point nextAttempt_{};
    std::atomic<long> roundTrips_{0};
};

} // namespace platform::linux_impl

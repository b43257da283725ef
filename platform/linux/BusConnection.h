#pragma once

#include "platform/linux/GLibHandles.h"

#include <string>

namespace platform::linux_impl {

// The session bus's address without starting one: GLib would launch a session bus by itself
// when none is named, which blocks and leaves a daemon behind. Empty when there is none.
std::string sessionBusAddress();

// A client connection to the message bus at the address; null when the address is empty or the
// bus cannot be reached. The cancellable, when given, ends a connect still in progress. The
// connection never ends the process when the bus goes away.
ObjectPtr<GDBusConnection> connectToBus(const std::string& address,
                                        GCancellable* cancellable = nullptr);

} // namespace platform::linux_impl

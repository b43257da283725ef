#pragma once

#include "platform/AppleEvents.h"

namespace platform::linux_impl {

// Linux has no Apple Event transport: no player answers and permission is always refused, so
// Music and VLC are simply never read.
class UnavailableAppleEvents : public AppleEvents {
public:
    std::optional<AppleEventDescriptor> send(const AppleEvent& event, std::uint32_t options,
                                             Seconds timeout) override;
    std::int32_t permissionToAutomate(pid_t target, FourCharCode eventClass, FourCharCode eventID,
                                      bool askUserIfNeeded) override;
};

} // namespace platform::linux_impl

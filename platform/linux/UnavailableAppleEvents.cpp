/*
 * Answers each call at once with a fixed result, ignoring its arguments: no reply to an event, and
 * no permission, without asking the user.
 */
#include "platform/linux/UnavailableAppleEvents.h"

namespace platform::linux_impl {

std::optional<AppleEventDescriptor> UnavailableAppleEvents::send(const AppleEvent&, std::uint32_t,
                                                                 Seconds) {
    return std::nullopt;
}

std::int32_t UnavailableAppleEvents::permissionToAutomate(pid_t, FourCharCode, FourCharCode, bool) {
    return appleEventStatus::notPermitted;
}

} // namespace platform::linux_impl

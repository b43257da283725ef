/*
 * Moves the scripted default only to a device in the list, and counts the attempt even when
 * refused.
 */
#include "platform/fake/FakeAudioOutputs.h"

namespace platform::fake {

bool FakeAudioOutputs::setDefaultOutput(std::uint32_t id) {
    ++writes;
    if (refuseWrites || !deviceList)
        return false;
    for (const auto& device : *deviceList) {
        if (device.id == id) {
            defaultDevice = id;
            return true;
        }
    }
    return false;
}

} // namespace platform::fake

#pragma once

#include "platform/AudioOutputs.h"

namespace platform::fake {

// Scripted output devices; a write moves the default when the device exists.
class FakeAudioOutputs : public AudioOutputs {
public:
    std::optional<std::uint32_t> defaultOutput() override { return defaultDevice; }
    std::optional<std::vector<AudioDevice>> devices() override { return deviceList; }
    bool setDefaultOutput(std::uint32_t id) override;

    std::optional<std::uint32_t> defaultDevice;
    std::optional<std::vector<AudioDevice>> deviceList = std::vector<AudioDevice>{};
    bool refuseWrites = false;
    int writes = 0; // attempted writes
};

} // namespace platform::fake

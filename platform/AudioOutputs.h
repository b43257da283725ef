#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// One audio device. Ids are never 0, so 0 can mean "no device".
struct AudioDevice {
    std::uint32_t id = 0;
    std::optional<std::string> name;  // absent when it cannot be read
    std::optional<bool> canBeDefault; // whether it can be the default output; absent when unknown
};

// The audio output devices and the default one.
class AudioOutputs {
public:
    virtual ~AudioOutputs() = default;
    // Absent when the read fails.
    virtual std::optional<std::uint32_t> defaultOutput() = 0;
    // Absent when the read fails.
    virtual std::optional<std::vector<AudioDevice>> devices() = 0;
    // Whether the server accepted the device as the new default output.
    virtual bool setDefaultOutput(std::uint32_t id) = 0;
};

} // namespace platform

#pragma once

#include "platform/AudioOutputs.h"
#include "platform/linux/PulseAudioServer.h"

namespace platform::linux_impl {

// The audio server's sinks as output devices. A device id is the sink index plus one, so that
// 0 keeps meaning "no device"; every sink can be the default.
class PulseAudioOutputs : public AudioOutputs {
public:
    explicit PulseAudioOutputs(PulseAudioServer& server);

    std::optional<std::uint32_t> defaultOutput() override;
    std::optional<std::vector<AudioDevice>> devices() override;
    bool setDefaultOutput(std::uint32_t id) override;

private:
    PulseAudioServer& server_;
};

} // namespace platform::linux_impl

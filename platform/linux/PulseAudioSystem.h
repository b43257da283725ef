#pragma once

#include "platform/AudioSystem.h"
#include "platform/linux/ApplicationCatalogue.h"
#include "platform/linux/LinuxWorkspace.h"
#include "platform/linux/PulseAudioServer.h"

namespace platform::linux_impl {

// Sounding processes from the audio server's playback streams: a stream that is not corked is
// producing output; the streams of one process count as one. The responsible process is the
// nearest application among the process and its ancestors.
class PulseAudioSystem : public AudioSystem {
public:
    PulseAudioSystem(PulseAudioServer& server, LinuxWorkspace& workspace,
                     ApplicationCatalogue& catalogue);

    std::vector<AudioProcess> processes() override;
    std::optional<pid_t> responsibleProcess(pid_t pid) override;

private:
    PulseAudioServer& server_;
    LinuxWorkspace& workspace_;
    ApplicationCatalogue& catalogue_;
};

} // namespace platform::linux_impl

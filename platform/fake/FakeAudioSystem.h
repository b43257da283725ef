#pragma once

#include "platform/AudioSystem.h"

#include <map>

namespace platform::fake {

// A scripted list of sounding processes and their responsible applications.
class FakeAudioSystem : public AudioSystem {
public:
    std::vector<AudioProcess> processes() override { return processList; }
    std::optional<pid_t> responsibleProcess(pid_t pid) override;

    std::vector<AudioProcess> processList;
    // Processes missing here are their own responsible process.
    std::map<pid_t, pid_t> responsible;
    // False models a system that cannot tell responsibility at all.
    bool knowsResponsibility = true;
};

} // namespace platform::fake

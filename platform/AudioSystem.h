#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

// A process that has audio streams open, as the audio server sees it.
struct AudioProcess {
    pid_t pid = -1; // -1 when the server does not know it
    bool producingOutput = false;
    // The identity of the process itself (a browser's helper resolves to its browser's).
    std::optional<std::string> bundleIdentifier;
};

// Sounding processes.
class AudioSystem {
public:
    virtual ~AudioSystem() = default;
    // In the server's order; empty on any failure.
    virtual std::vector<AudioProcess> processes() = 0;
    // The process of the application responsible for this one (itself when it is an
    // application); absent when unknown.
    virtual std::optional<pid_t> responsibleProcess(pid_t pid) = 0;
};

} // namespace platform

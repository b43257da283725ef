#pragma once

#include "platform/Workspace.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

// Which application is making sound, and the audio outputs.
namespace AudioStatus {

// The player or browser producing sound now: the first sounding process that is such an
// application, whose responsible application (or identity, for a browser's helper) is a
// browser, or that (or whose application) publishes a player on the desktop.
std::optional<platform::RunningApplication> activePlayer();
// Whether the process is producing sound now.
bool isPlaying(pid_t pid);
// The application process responsible for this one; absent when the system cannot tell.
std::optional<pid_t> responsibleProcess(pid_t pid);

// One output the user can choose.
struct OutputDevice {
    std::uint32_t id = 0;
    std::string name;
    friend bool operator==(const OutputDevice&, const OutputDevice&) = default;
};

// The default output; absent when unknown.
std::optional<std::uint32_t> currentOutput();
// The default output's name; absent when unknown.
std::optional<std::string> outputName();
// The outputs that can be chosen: the default first, then by name as a file browser orders
// names ("Speakers 9" before "Speakers 10").
std::vector<OutputDevice> availableOutputs();
// Makes the device the default output; true when it already is or the change was accepted.
bool selectOutput(std::uint32_t id);

} // namespace AudioStatus

#include "app/CommandLine.h"
#include "app/Modes.h"
#include "platform/linux/AllocatorTuning.h"
#include "platform/linux/ToolkitOpenGL.h"

#include <cstdio>
#include <string>
#include <vector>

// The running application, started by noctavel in its own place with the same arguments.
int main(int argc, char** argv) {
    // Both before any thread starts.
    platform::linux_impl::tuneAllocatorForLongRuns();
    platform::linux_impl::switchToolkitOpenGLOff();
    const LaunchMode mode = chooseMode(std::vector<std::string>(argv, argv + argc));
    if (const auto* run = std::get_if<ApplicationRun>(&mode))
        return runApplication(*run, argc, argv);
    std::fprintf(stderr, "noctavel-panel: the other modes belong to noctavel\n");
    return 2;
}

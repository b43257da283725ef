/*
 * Folds the snapshot's playback streams into one entry per known process and leaves the search for
 * the responsible process to the workspace.
 */
#include "platform/linux/PulseAudioSystem.h"

namespace platform::linux_impl {

PulseAudioSystem::PulseAudioSystem(PulseAudioServer& server, LinuxWorkspace& workspace,
                                   ApplicationCatalogue& catalogue)
    : server_(server), workspace_(workspace), catalogue_(catalogue) {}

std::vector<AudioProcess> PulseAudioSystem::processes() {
    const auto snapshot = server_.snapshot();
    std::vector<AudioProcess> found;
    found.reserve(snapshot->streams.size());
    for (const auto& stream : snapshot->streams) {
        AudioProcess* same = nullptr;
        // Streams without a process all carry -1; each keeps an entry of its own instead of being
        // merged as one process.
        if (stream.pid > 0) {
            for (auto& process : found)
                if (process.pid == stream.pid)
                    same = &process;
        }
        if (same) {
            // One uncorked stream is enough: a corked and an uncorked stream of process 50 give
            // one entry that produces output. Its identifier comes from the first stream alone.
            same->producingOutput = same->producingOutput || !stream.corked;
            continue;
        }
        AudioProcess process;
        process.pid = stream.pid;
        process.producingOutput = !stream.corked;
        if (!stream.binary.empty()) {
            if (auto identity = catalogue_.identify(stream.binary, stream.binary))
                process.bundleIdentifier = identity->bundleIdentifier;
        }
        found.push_back(std::move(process));
    }
    return found;
}

std::optional<pid_t> PulseAudioSystem::responsibleProcess(pid_t pid) {
    return workspace_.applicationProcess(pid);
}

} // namespace platform::linux_impl

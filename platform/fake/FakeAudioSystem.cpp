/*
 * Resolves responsibility in one lookup, so a responsible process with an entry of its own is not
 * followed further.
 */
#include "platform/fake/FakeAudioSystem.h"

namespace platform::fake {

std::optional<pid_t> FakeAudioSystem::responsibleProcess(pid_t pid) {
    if (!knowsResponsibility)
        return std::nullopt;
    auto found = responsible.find(pid);
    return found == responsible.end() ? pid : found->second;
}

} // namespace platform::fake

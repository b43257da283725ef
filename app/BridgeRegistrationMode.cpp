/*
 * Registers the browser host, in the named directory if there is one, and turns the outcome into
 * an exit status: 0 on success, 1 after writing the failure to standard error.
 */
#include "app/Modes.h"
#include "bridge/ChromeSetup.h"
#include "platform/posix/TraceLine.h"

#include <filesystem>
#include <unistd.h>

int runBridgeRegistration(const BridgeRegistration& mode) {
    std::optional<std::filesystem::path> directory;
    if (mode.directory) {
        // Whatever follows the switch is the directory, relative ones from here.
        std::error_code error;
        directory = std::filesystem::absolute(*mode.directory, error);
        // If the path cannot be made absolute, it is passed on as typed.
        if (error)
            directory = std::filesystem::path(*mode.directory);
    }
    auto failure = ChromeSetup::registerHost(directory);
    if (!failure)
        return 0;
    platform::posix::writeTraceLine(failure->description, STDERR_FILENO);
    return 1;
}

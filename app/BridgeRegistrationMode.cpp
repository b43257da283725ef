#include "app/Modes.h"
#include "bridge/ChromeSetup.h"

#include <filesystem>
#include <unistd.h>

int runBridgeRegistration(const BridgeRegistration& mode) {
    std::optional<std::filesystem::path> directory;
    if (mode.directory) {
        // Whatever follows the switch is the directory, relative ones from here.
        std::error_code error;
        directory = std::filesystem::absolute(*mode.directory, error);
        if (error)
            directory = std::filesystem::path(*mode.directory);
    }
    auto failure = ChromeSetup::registerHost(directory);
    if (!failure)
        return 0;
    std::string line = failure->description + "\n";
    std::size_t written = 0;
    while (written < line.size()) {
        ssize_t count = ::write(STDERR_FILENO, line.data() + written, line.size() - written);
        if (count <= 0)
            break;
        written += static_cast<std::size_t>(count);
    }
    return 1;
}

#include "app/CommandLine.h"

#include <algorithm>

bool hasSwitch(const std::vector<std::string>& arguments, const std::string& name) {
    return std::find(arguments.begin(), arguments.end(), name) != arguments.end();
}

LaunchMode chooseMode(const std::vector<std::string>& arguments) {
    auto registration = std::find(arguments.begin(), arguments.end(), "--register-chrome-bridge");
    if (registration != arguments.end()) {
        BridgeRegistration mode;
        if (std::next(registration) != arguments.end())
            mode.directory = *std::next(registration);
        return mode;
    }
    if (hasSwitch(arguments, "--check-media"))
        return MediaCheck{};
    return ApplicationRun{hasSwitch(arguments, "--diagnostics"), hasSwitch(arguments, "--expanded"),
                          hasSwitch(arguments, "--start-at-login")};
}

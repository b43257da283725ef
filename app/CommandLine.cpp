/*
 * Turns the argument list into one launch mode by looking for exact switches in a fixed order of
 * precedence: help, then registration, then the media check. When none of these is present the
 * result is the application run, so unknown arguments never stop a launch.
 */
#include "app/CommandLine.h"

#include <algorithm>

const char* const usageText =
    R"(Usage:
  noctavel                          the panel
  noctavel --diagnostics            the panel, with a trace of what it decides on standard output
  noctavel --expanded               start with the panel open
  noctavel --start-at-login         also register as a login item
  noctavel --check-media            print what is playing now and exit
  noctavel --register-chrome-bridge [directory]   register the browser host and exit
  noctavel 'mirelight://timer?seconds=90&title=Tea'   start a timer in the running panel
  noctavel --help                   print this and exit
)";

bool hasSwitch(const std::vector<std::string>& arguments, const std::string& name) {
    return std::find(arguments.begin(), arguments.end(), name) != arguments.end();
}

LaunchMode chooseMode(const std::vector<std::string>& arguments) {
    if (hasSwitch(arguments, "--help") || hasSwitch(arguments, "-h"))
        return UsageRequest{};
    auto registration = std::find(arguments.begin(), arguments.end(), "--register-chrome-bridge");
    if (registration != arguments.end()) {
        BridgeRegistration mode;
        // The next argument is taken unchecked, even if it looks like a switch:
        // "--register-chrome-bridge --check-media" registers with "--check-media" as the
        // directory.
        if (std::next(registration) != arguments.end())
            mode.directory = *std::next(registration);
        return mode;
    }
    if (hasSwitch(arguments, "--check-media"))
        return MediaCheck{};
    // The values are positional and must follow the field order of ApplicationRun; all three are
    // bools, so a swap would still compile.
    return ApplicationRun{hasSwitch(arguments, "--diagnostics"), hasSwitch(arguments, "--expanded"),
                          hasSwitch(arguments, "--start-at-login")};
}

#include "app/CommandLine.h"
#include "app/Modes.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv, argv + argc);
    LaunchMode mode = chooseMode(arguments);
    if (auto* registration = std::get_if<BridgeRegistration>(&mode))
        return runBridgeRegistration(*registration);
    if (std::holds_alternative<MediaCheck>(mode))
        return runMediaCheck();
    return runApplication(std::get<ApplicationRun>(mode), argc, argv);
}

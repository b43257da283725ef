#include "app/CommandLine.h"
#include "app/Modes.h"
#include "platform/linux/RunningInstance.h"

#include <cstdio>
#include <string>
#include <vector>

// The one-shot modes run here; the panel is a program of its own, so they load none of it. URLs
// for a panel that already runs go to it from here too, so posting one costs no toolkit.
int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv, argv + argc);
    LaunchMode mode = chooseMode(arguments);
    // Answered before anything else, so no running panel ever hears of it.
    if (std::holds_alternative<UsageRequest>(mode)) {
        std::fputs(usageText, stdout);
        return 0;
    }
    if (auto* registration = std::get_if<BridgeRegistration>(&mode))
        return runBridgeRegistration(*registration);
    if (std::holds_alternative<MediaCheck>(mode))
        return runMediaCheck();
    const auto urls = platform::linux_impl::urlArguments(arguments);
    if (!urls.empty() && platform::linux_impl::handOverToRunningInstance(
                             platform::linux_impl::defaultApplicationId, urls))
        return 0;
    return startPanel(argv);
}

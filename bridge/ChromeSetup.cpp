#include "bridge/ChromeSetup.h"

namespace ChromeSetup {

std::filesystem::path defaultDirectory() {
    return {};
}

std::filesystem::path chromiumDirectory() {
    return {};
}

std::optional<Error> registerHost(const std::optional<std::filesystem::path>& directory) {
    auto bundle = AppBundle::main();
    if (!bundle)
        return Error{"The application bundle could not be found."};
    return registerHost(directory, *bundle);
}

std::optional<Error> registerHost(const std::optional<std::filesystem::path>&, const AppBundle&) {
    return Error{"Not built yet."};
}

} // namespace ChromeSetup

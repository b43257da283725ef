#include "bridge/AppBundle.h"

std::optional<AppBundle> AppBundle::open(const std::filesystem::path&) {
    return std::nullopt;
}

std::optional<AppBundle> AppBundle::main() {
    return std::nullopt;
}

nlohmann::json AppBundle::infoDictionary() const {
    return nlohmann::json::object();
}

std::filesystem::path AppBundle::helperPath() const {
    return url_ / "Contents" / "Helpers" / "NoctavelChrome";
}

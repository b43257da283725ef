#include "bridge/AppBundle.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace {
// The information dictionary is a few lines; anything far larger is not ours.
constexpr std::uintmax_t maxInfoBytes = 1 << 20;
} // namespace

std::optional<AppBundle> AppBundle::open(const std::filesystem::path& url) {
    std::error_code error;
    if (url.empty() || !std::filesystem::is_directory(url, error))
        return std::nullopt;
    return AppBundle(url);
}

std::optional<AppBundle> AppBundle::main() {
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return std::nullopt;
    return open(executable.parent_path().parent_path().parent_path());
}

nlohmann::json AppBundle::infoDictionary() const {
    auto path = url_ / "Contents" / "Info.json";
    std::error_code error;
    auto size = std::filesystem::file_size(path, error);
    if (error || size > maxInfoBytes)
        return nlohmann::json::object();
    std::ifstream file(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto info = nlohmann::json::parse(text, nullptr, false);
    if (!info.is_object())
        return nlohmann::json::object();
    return info;
}

std::filesystem::path AppBundle::helperPath() const {
    return url_ / "Contents" / "Helpers" / "NoctavelChrome";
}

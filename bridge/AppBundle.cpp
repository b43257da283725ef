/*
 * Locates the application bundle and reads what it ships. A bundle is had only through open,
 * directly or by way of main, so its path named an existing directory when it was made.
 */
#include "bridge/AppBundle.h"

#include "platform/posix/BoundedFile.h"

#include <nlohmann/json.hpp>
#include <system_error>

namespace {
// The information dictionary is a few lines; anything far larger is not ours.
constexpr std::size_t maxInfoBytes = 1 << 20;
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
    // For /opt/app/Contents/Linux/noctavel the three steps give Contents/Linux, Contents and then
    // /opt/app.
    return open(executable.parent_path().parent_path().parent_path());
}

nlohmann::json AppBundle::infoDictionary() const {
    const auto bytes =
        platform::posix::readRegularFile(url_ / "Contents" / "Info.json", maxInfoBytes);
    if (!bytes)
        return nlohmann::json::object();
    // With exceptions turned off, malformed text parses to a discarded value, which is_object
    // rejects just as it rejects an array or a number.
    auto info = nlohmann::json::parse(*bytes, nullptr, false);
    if (!info.is_object())
        return nlohmann::json::object();
    return info;
}

std::filesystem::path AppBundle::helperPath() const {
    return url_ / "Contents" / "Helpers" / "NoctavelChrome";
}

#pragma once

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>

// The application bundle on disk: a directory holding Contents/Info.json (the information
// dictionary), Contents/Linux/noctavel and Contents/Helpers/NoctavelChrome.
class AppBundle {
public:
    // Nothing when the path does not name an existing directory.
    static std::optional<AppBundle> open(const std::filesystem::path& url);
    // The running program's bundle: its executable (/proc/self/exe, links resolved) lives in
    // Contents/<folder>/, so the bundle is three path components up.
    static std::optional<AppBundle> main();

    const std::filesystem::path& url() const { return url_; }
    // Contents/Info.json as an object; an empty object when it is missing or unreadable.
    nlohmann::json infoDictionary() const;
    // Where the native-messaging host ships: Contents/Helpers/NoctavelChrome.
    std::filesystem::path helperPath() const;

private:
    explicit AppBundle(std::filesystem::path url) : url_(std::move(url)) {}
    std::filesystem::path url_;
};

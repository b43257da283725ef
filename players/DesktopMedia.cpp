#include "players/DesktopMedia.h"

namespace DesktopMedia {

const std::set<std::string, std::less<>>& bundles() {
    static const std::set<std::string, std::less<>> all{
        std::string(musicBundle), std::string(vlcBundle), std::string(iinaBundle)};
    return all;
}

std::optional<MediaItem> read(const platform::RunningApplication&) {
    return std::nullopt;
}

} // namespace DesktopMedia

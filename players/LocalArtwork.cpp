#include "platform/LocalArtwork.h"

#include "platform/Services.h"
#include "players/DesktopMedia.h"
#include "players/LocalFile.h"

#include <algorithm>
#include <cmath>

namespace DesktopMedia {

namespace {

// Pictures bigger than this are skipped rather than decoded.
constexpr std::size_t largestArtwork = 8'000'000;
// Artwork is never drawn larger than this, so nothing bigger is kept in memory.
constexpr int artworkSide = 360;
// The still frame comes from 10 % into the video, but never later than 45 s, on a 1/600 s grid.
constexpr double frameFraction = 0.1;
constexpr double latestFrame = 45;
constexpr double timeScale = 600;

double frameTime(double duration) {
    double seconds = duration * frameFraction;
    if (std::isnan(seconds) || seconds < 0)
        seconds = 0;
    seconds = std::min(seconds, latestFrame);
    return std::round(seconds * timeScale) / timeScale;
}

} // namespace

platform::ImageRef localArtwork(const std::string& url, double duration) {
    auto* media = platform::services().localArtwork;
    auto path = LocalFile::pathFromURL(url);
    if (!media || !path)
        return nullptr;
    auto asset = media->open(*path);
    if (!asset)
        return nullptr;
    for (std::size_t index = 0; index < asset->artworkCount(); ++index) {
        auto size = asset->artworkByteCount(index);
        if (!size || *size > largestArtwork)
            continue;
        if (auto image = asset->decodeArtwork(index, artworkSide, artworkSide))
            return image;
    }
    if (!asset->hasVideo())
        return nullptr;
    return asset->videoFrame(frameTime(duration), artworkSide, artworkSide);
}

} // namespace DesktopMedia

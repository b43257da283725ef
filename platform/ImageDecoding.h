#pragma once

#include "platform/Image.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace platform {

// A picture decoded from file bytes, with the format it was stored in ("png", "jpeg", ...,
// as the decoder names it).
struct DecodedImage {
    std::string format;
    ImageRef image;
};

// Decodes the bytes of an image file. Nothing when they are not a picture the decoder knows,
// or when the picture declares more than maxWidth × maxHeight pixels (checked before any
// pixels are decoded, so a small file cannot demand a huge bitmap).
std::optional<DecodedImage> decodeImage(std::span<const std::uint8_t> bytes, int maxWidth,
                                        int maxHeight);

// The same, and a picture larger than fitWidth × fitHeight is scaled down while it decodes to
// fit inside (proportions kept), so a large picture never stays in memory at full size.
std::optional<DecodedImage> decodeImageToFit(std::span<const std::uint8_t> bytes, int maxWidth,
                                             int maxHeight, int fitWidth, int fitHeight);

} // namespace platform

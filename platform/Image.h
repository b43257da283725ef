#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

// A decoded picture: premultiplied ARGB in native-endian 32-bit words, rows packed without
// padding (the layout Cairo's ARGB32 surfaces use). Images are shared and never changed after
// they are made, so every holder sees the same pixels.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // width × height words, row by row

    std::uint32_t pixel(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

using ImageRef = std::shared_ptr<const Image>;

} // namespace platform

#include "platform/linux/BoxBlur.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform::linux_impl {

namespace {

// 1 / (2r + 1) in 0.16 fixed point, rounded up so a full box still gives 255. Sums of a box
// (at most 255 × 257 for the radii used here) fit 16 bits, so each output is one 16-bit
// high multiply, eight or sixteen at a time.
std::uint16_t reciprocal(int radius) {
    const auto width = static_cast<std::uint32_t>(2 * radius + 1);
    return static_cast<std::uint16_t>(((1u << 16) + width - 1) / width);
}

// Copies a width × height block to `out` (height wide, width tall, rows of `outStride`), in
// small tiles so both sides stay in cache.
void transpose(const std::uint8_t* in, int inStride, std::uint8_t* out, int outStride, int width,
               int height) {
    constexpr int tile = 16;
    for (int y0 = 0; y0 < height; y0 += tile) {
        for (int x0 = 0; x0 < width; x0 += tile) {
            const int y1 = std::min(height, y0 + tile), x1 = std::min(width, x0 + tile);
            for (int y = y0; y < y1; ++y) {
                const std::uint8_t* row = in + static_cast<std::ptrdiff_t>(y) * inStride;
                for (int x = x0; x < x1; ++x) {
                    out[static_cast<std::ptrdiff_t>(x) * outStride + y] = row[x];
                }
            }
        }
    }
}

// One vertical box pass from `in` to `out`, both `height` rows of `width` bytes at `stride`.
// Whole rows at a time, so memory is read in order.
void blurColumns(const std::uint8_t* in, std::uint8_t* out, int width, int height, int stride,
                 int radius, std::vector<std::uint16_t>& sumBuffer) {
    if (radius == 0) {
        for (int y = 0; y < height; ++y) {
            std::copy_n(in + static_cast<std::ptrdiff_t>(y) * stride, width,
                        out + static_cast<std::ptrdiff_t>(y) * stride);
        }
        return;
    }
    std::uint16_t* __restrict sums = sumBuffer.data();
    const std::uint32_t scale = reciprocal(radius);
    const auto row = [&](int y) {
        return in + static_cast<std::ptrdiff_t>(std::clamp(y, 0, height - 1)) * stride;
    };
    std::fill_n(sums, width, std::uint16_t{0});
    for (int y = -radius; y <= radius; ++y) {
        const std::uint8_t* __restrict r = row(y);
        for (int x = 0; x < width; ++x) {
            sums[x] = static_cast<std::uint16_t>(sums[x] + r[x]);
        }
    }
    for (int y = 0; y < height; ++y) {
        // Distinct rows of distinct buffers: no aliasing, so the loop vectorises.
        std::uint8_t* __restrict o = out + static_cast<std::ptrdiff_t>(y) * stride;
        const std::uint8_t* __restrict entering = row(y + radius + 1);
        const std::uint8_t* __restrict leaving = row(y - radius);
        for (int x = 0; x < width; ++x) {
            o[x] = static_cast<std::uint8_t>((sums[x] * scale) >> 16);
            sums[x] = static_cast<std::uint16_t>(sums[x] + entering[x] - leaving[x]);
        }
    }
}

// Radii up to this are summed directly along a row (a few shifted additions, vectorised);
// wider boxes go through a transposed copy and running sums.
constexpr int directRadius = 4;

// One horizontal box pass over a row padded with `radius` repeated edge pixels on each side:
// the box is a sum of shifted copies of the row, added a whole row at a time.
void blurPaddedRow(const std::uint16_t* __restrict padded, std::uint16_t* __restrict out, int width,
                   int radius) {
    std::fill_n(out, width, std::uint16_t{0});
    for (int k = 0; k <= 2 * radius; ++k) {
        const std::uint16_t* __restrict shifted = padded + k;
        for (int x = 0; x < width; ++x) {
            out[x] = static_cast<std::uint16_t>(out[x] + shifted[x]);
        }
    }
    const std::uint32_t scale = reciprocal(radius);
    for (int x = 0; x < width; ++x) {
        out[x] = static_cast<std::uint16_t>((out[x] * scale) >> 16);
    }
}

// The three horizontal passes from `in` to `out`, row by row, with the same sums and rounding
// as the vertical ones.
void blurRowsDirectly(const std::uint8_t* in, std::uint8_t* out, int width, int height, int stride,
                      const std::array<int, 3>& radii) {
    const auto padding = static_cast<size_t>(directRadius);
    std::vector<std::uint16_t> row(static_cast<size_t>(width) + 2 * padding);
    std::vector<std::uint16_t> blurred(static_cast<size_t>(width));
    std::uint16_t* inner = row.data() + padding;
    for (int y = 0; y < height; ++y) {
        std::copy_n(in + static_cast<std::ptrdiff_t>(y) * stride, width, inner);
        for (const int radius : radii) {
            if (radius == 0) {
                continue;
            }
            std::fill_n(inner - radius, radius, inner[0]);
            std::fill_n(inner + width, radius, inner[width - 1]);
            blurPaddedRow(inner - radius, blurred.data(), width, radius);
            std::copy(blurred.begin(), blurred.end(), inner);
        }
        std::copy_n(inner, width, out + static_cast<std::ptrdiff_t>(y) * stride);
    }
}

} // namespace

std::array<int, 3> boxRadiiFor(double sigma) {
    constexpr int maxRadius = 128;
    // A box of odd width w has variance (w² − 1) / 12. Take m boxes of the odd width just
    // below the ideal one and 3 − m two wider, with m chosen to match sigma² best.
    constexpr int passes = 3;
    const double variance = sigma * sigma;
    const double ideal = std::sqrt(12 * variance / passes + 1);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0) {
        --lower;
    }
    lower = std::max(lower, 1);
    const double m = (12 * variance - passes * lower * lower - 4.0 * passes * lower - 3 * passes) /
                     (-4.0 * lower - 4);
    const int narrow = std::clamp(static_cast<int>(std::lround(m)), 0, passes);
    std::array<int, 3> radii{};
    for (int i = 0; i < passes; ++i) {
        // Box sums must fit 16 bits; the canvas blurs on a coarser grid long before this.
        radii[static_cast<size_t>(i)] = std::min(maxRadius, (i < narrow ? lower : lower + 2) / 2);
    }
    return radii;
}

void boxBlur(std::uint8_t* pixels, int width, int height, int stride, double sigma) {
    const std::array<int, 3> radii = boxRadiiFor(sigma);
    if (radii[2] <= 0 || width <= 0 || height <= 0) {
        return;
    }
    // Three vertical passes, then three horizontal ones: small boxes summed straight along
    // each row, wider ones as vertical passes on the transposed mask (a running sum down
    // columns handles a whole row of columns at once, where one along a row would be a chain
    // of dependent additions).
    const auto passes = [&](std::uint8_t* data, std::uint8_t* spare, int w, int h, int s) {
        std::vector<std::uint16_t> sums(static_cast<size_t>(w));
        blurColumns(data, spare, w, h, s, radii[0], sums);
        blurColumns(spare, data, w, h, s, radii[1], sums);
        blurColumns(data, spare, w, h, s, radii[2], sums);
    };
    std::vector<std::uint8_t> spare(static_cast<size_t>(stride) * static_cast<size_t>(height));
    passes(pixels, spare.data(), width, height, stride);
    if (*std::max_element(radii.begin(), radii.end()) <= directRadius) {
        blurRowsDirectly(spare.data(), pixels, width, height, stride, radii);
        return;
    }
    std::vector<std::uint8_t> turned(static_cast<size_t>(width) * static_cast<size_t>(height));
    transpose(spare.data(), stride, turned.data(), height, width, height);
    std::vector<std::uint8_t> turnedSpare(turned.size());
    passes(turned.data(), turnedSpare.data(), height, width, height);
    transpose(turnedSpare.data(), height, pixels, stride, height, width);
}

} // namespace platform::linux_impl

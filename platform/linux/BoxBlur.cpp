#include "platform/linux/BoxBlur.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform::linux_impl {

namespace {

// 1 / (2r + 1) in 16.16 fixed point, so each output is one multiply and a shift.
std::uint32_t reciprocal(int radius) {
    return static_cast<std::uint32_t>((1u << 16) / static_cast<unsigned>(2 * radius + 1));
}

void blurRow(const std::uint8_t* in, std::uint8_t* out, int width, int radius,
             std::uint32_t scale) {
    const auto at = [&](int x) {
        return static_cast<std::uint32_t>(in[std::clamp(x, 0, width - 1)]);
    };
    std::uint32_t sum = 0;
    for (int x = -radius; x <= radius; ++x) {
        sum += at(x);
    }
    for (int x = 0; x < width; ++x) {
        out[x] = static_cast<std::uint8_t>((sum * scale + (1u << 15)) >> 16);
        sum += at(x + radius + 1);
        sum -= at(x - radius);
    }
}

void blurHorizontally(std::uint8_t* pixels, int width, int height, int stride,
                      const std::array<int, 3>& radii) {
    std::vector<std::uint8_t> a(static_cast<size_t>(width));
    std::vector<std::uint8_t> b(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        blurRow(row, a.data(), width, radii[0], reciprocal(radii[0]));
        blurRow(a.data(), b.data(), width, radii[1], reciprocal(radii[1]));
        blurRow(b.data(), row, width, radii[2], reciprocal(radii[2]));
    }
}

// One vertical box pass from `in` to `out`, both `height` rows of `width` bytes at `stride`.
// Whole rows at a time, so memory is read in order.
void blurColumns(const std::uint8_t* in, std::uint8_t* out, int width, int height, int stride,
                 int radius, std::vector<std::uint32_t>& sums) {
    const std::uint32_t scale = reciprocal(radius);
    const auto row = [&](int y) {
        return in + static_cast<std::ptrdiff_t>(std::clamp(y, 0, height - 1)) * stride;
    };
    std::fill(sums.begin(), sums.end(), 0u);
    for (int y = -radius; y <= radius; ++y) {
        const std::uint8_t* r = row(y);
        for (int x = 0; x < width; ++x) {
            sums[static_cast<size_t>(x)] += r[x];
        }
    }
    for (int y = 0; y < height; ++y) {
        std::uint8_t* o = out + static_cast<std::ptrdiff_t>(y) * stride;
        const std::uint8_t* entering = row(y + radius + 1);
        const std::uint8_t* leaving = row(y - radius);
        for (int x = 0; x < width; ++x) {
            std::uint32_t& sum = sums[static_cast<size_t>(x)];
            o[x] = static_cast<std::uint8_t>((sum * scale + (1u << 15)) >> 16);
            sum += entering[x];
            sum -= leaving[x];
        }
    }
}

} // namespace

std::array<int, 3> boxRadiiFor(double sigma) {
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
        radii[static_cast<size_t>(i)] = (i < narrow ? lower : lower + 2) / 2;
    }
    return radii;
}

void boxBlur(std::uint8_t* pixels, int width, int height, int stride, double sigma) {
    const std::array<int, 3> radii = boxRadiiFor(sigma);
    if (radii[2] <= 0 || width <= 0 || height <= 0) {
        return;
    }
    blurHorizontally(pixels, width, height, stride, radii);
    std::vector<std::uint8_t> scratch(static_cast<size_t>(stride) * static_cast<size_t>(height));
    std::vector<std::uint32_t> sums(static_cast<size_t>(width));
    blurColumns(pixels, scratch.data(), width, height, stride, radii[0], sums);
    blurColumns(scratch.data(), pixels, width, height, stride, radii[1], sums);
    blurColumns(pixels, scratch.data(), width, height, stride, radii[2], sums);
    for (int y = 0; y < height; ++y) {
        std::copy_n(scratch.data() + static_cast<std::ptrdiff_t>(y) * stride, width,
                    pixels + static_cast<std::ptrdiff_t>(y) * stride);
    }
}

} // namespace platform::linux_impl

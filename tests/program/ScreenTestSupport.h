#pragma once

// Pictures of the whole screen, and the helpers the tests that run the real program on a private
// desktop start it with.

#include "tests/support/ChildProcess.h"
#include "tests/support/DesktopXServer.h"
#include "tests/support/Eventually.h"
#include "tests/support/Files.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/ProgramHome.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace testing_support {

constexpr int screenWidth = 1512;
constexpr int screenHeight = 982;

struct Pixel {
    int r = 0, g = 0, b = 0;
    bool dark() const { return r < 40 && g < 40 && b < 40; }
    // The desktop's solid #3366cc.
    bool desktop() const {
        return std::abs(r - 0x33) < 8 && std::abs(g - 0x66) < 8 && std::abs(b - 0xcc) < 8;
    }
};

// One picture of the whole screen as packed RGB.
struct Screenshot {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;

    bool complete() const {
        return width > 0 && height > 0 && rgb.size() == static_cast<size_t>(width) * height * 3;
    }
    Pixel at(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * width + static_cast<size_t>(x)) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
    // How many of the points in the rectangle, sampled every 4 pixels, are dark.
    double darkShare(int x0, int y0, int x1, int y1) const {
        if (!complete())
            return 0;
        int dark = 0, all = 0;
        for (int y = std::max(y0, 0); y < std::min(y1, height); y += 4)
            for (int x = std::max(x0, 0); x < std::min(x1, width); x += 4, ++all)
                dark += at(x, y).dark() ? 1 : 0;
        return all ? static_cast<double>(dark) / all : 0;
    }
};

// grim's binary PPM: "P6 <width> <height> 255" and one whitespace byte before the samples.
inline Screenshot readPpm(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maximum = 0;
    Screenshot shot;
    in >> magic >> shot.width >> shot.height >> maximum;
    in.get();
    if (!in || magic != "P6" || maximum != 255)
        return {};
    shot.rgb.assign(std::istreambuf_iterator<char>(in), {});
    return shot;
}

} // namespace testing_support

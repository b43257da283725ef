#pragma once

namespace platform {

// A colour with straight (not premultiplied) alpha, each component 0 … 1, in sRGB.
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    static constexpr Color grey(double level, double alpha = 1) {
        return Color{level, level, level, alpha};
    }
    static constexpr Color white(double alpha = 1) { return grey(1, alpha); }
    static constexpr Color black(double alpha = 1) { return grey(0, alpha); }
    static constexpr Color clear() { return Color{0, 0, 0, 0}; }

    // The same colour with its opacity replaced (not multiplied).
    constexpr Color withAlpha(double newAlpha) const { return Color{red, green, blue, newAlpha}; }

    friend bool operator==(const Color&, const Color&) = default;
};

} // namespace platform

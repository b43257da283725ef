#pragma once

#include <algorithm>

// Small shaping functions the drawing uses for fades and bar motion.
inline double clamp01(double x) {
    return std::clamp(x, 0.0, 1.0);
}

// Eases 0…1 in and out with zero slope at both ends.
inline double smoothstep(double x) {
    return x * x * (3 - 2 * x);
}

#include "players/DesktopTimeline.h"

#include <cmath>

namespace DesktopTimeline {

namespace {
// Players report absurd lengths for streams (−1, or huge sentinel values); anything past
// about four months is treated as unknown.
constexpr double longestDuration = 10'000'000;
} // namespace

double duration(double seconds) {
    if (seconds >= 0 && seconds <= longestDuration)
        return seconds;
    return 0;
}

double remaining(double total, double elapsed) {
    double left = std::isfinite(elapsed) && elapsed >= 0 ? total - elapsed : total;
    if (std::isnan(left) || left < 0)
        return 0;
    return left;
}

} // namespace DesktopTimeline

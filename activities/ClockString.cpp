/*
 * Turns a length in seconds into display text by splitting whole seconds into fields: 3725.9
 * becomes 3725 and reads "1:02:05".
 */
#include "activities/ClockString.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

std::string clockString(double seconds) {
    // 99:59:59 is the widest clock the layout has room for.
    constexpr double cap = 359999.0;
    // Limiting the value first keeps the cast below within the range of int.
    double clean = (std::isfinite(seconds) && seconds > 0) ? std::min(seconds, cap) : 0.0;
    int whole = static_cast<int>(clean);
    char text[16];
    if (whole < 3600)
        std::snprintf(text, sizeof text, "%d:%02d", whole / 60, whole % 60);
    else
        std::snprintf(text, sizeof text, "%d:%02d:%02d", whole / 3600, (whole / 60) % 60,
                      whole % 60);
    return text;
}

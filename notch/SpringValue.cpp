#include "notch/SpringValue.h"

#include <cmath>

void SpringValue::settle(double towards, const Spring& with, double elapsed, bool immediate) {
    if (immediate) {
        position = towards;
        velocity = 0;
        return;
    }
    with.update(position, velocity, towards, elapsed);
    // Closer than a thousandth of a point and slower than 0.05 per second: done.
    if (std::abs(position - towards) < 0.001 && std::abs(velocity) < 0.05) {
        position = towards;
        velocity = 0;
    }
}

#pragma once

#include "notch/Spring.h"

// A scalar that chases a target through a spring.
struct SpringValue {
    double position = 0;
    double velocity = 0; // per second

    SpringValue() = default;
    explicit SpringValue(double position) : position(position) {}
    SpringValue(double position, double velocity) : position(position), velocity(velocity) {}

    // One frame of the settle rule: jump when immediate; a value resting exactly on its target is
    // not evaluated at all (an idle panel does no spring arithmetic); otherwise step the spring and
    // snap onto the target once both the distance and the speed are below what anyone can see.
    void move(double towards, const Spring& with, double elapsed, bool immediate) {
        if (!immediate && position == towards && velocity == 0)
            return;
        settle(towards, with, elapsed, immediate);
    }

    friend bool operator==(const SpringValue&, const SpringValue&) = default;

private:
    void settle(double towards, const Spring& with, double elapsed, bool immediate);
};

#pragma once

// A duration/bounce spring: a damped harmonic oscillator of unit mass pulled toward a target,
//   stiffness k = (2π / duration)², damping c = 4π × (1 − bounce) / duration.
// bounce 0 is critical damping, 0 < bounce < 1 overshoots, a negative bounce is overdamped.
struct Spring {
    double duration = 0; // seconds
    double bounce = 0;

    // Advances value and velocity by deltaTime seconds toward target with the exact solution of
    // the oscillator, so any step length is stable: a stall of several seconds lands on (or next
    // to) the target instead of diverging. A step that is not positive leaves both untouched.
    void update(double& value, double& velocity, double target, double deltaTime) const;
};

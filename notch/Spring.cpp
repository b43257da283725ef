#include "notch/Spring.h"

#include <cmath>
#include <numbers>

namespace {

struct State {
    double offset;   // value − target
    double velocity; // per second
};

// The damping ratio of a bounce is 1 − bounce. Below 0 the oscillator would gain energy and grow
// without bound, so bounces above 1 are held at the undamped oscillation; a NaN bounce counts as
// no bounce.
double dampingRatio(double bounce) {
    if (std::isnan(bounce))
        return 1;
    return bounce >= 1 ? 0 : 1 - bounce;
}

// ζ < 1: x(t) = e^(−ζωt) (x₀ cos ω_d t + (v₀ + ζω x₀)/ω_d · sin ω_d t).
State underdamped(State s, double omega, double zeta, double t) {
    const double decay = zeta * omega;
    // (1 − ζ)(1 + ζ) keeps precision as ζ approaches 1.
    const double damped = omega * std::sqrt((1 - zeta) * (1 + zeta));
    const double envelope = std::exp(-decay * t);
    const double cosine = std::cos(damped * t);
    const double sine = std::sin(damped * t);
    const double b = (s.velocity + decay * s.offset) / damped;
    const double vSine = -(decay * s.velocity + omega * omega * s.offset) / damped;
    return {envelope * (s.offset * cosine + b * sine),
            envelope * (s.velocity * cosine + vSine * sine)};
}

// ζ = 1: x(t) = e^(−ωt) (x₀ + (v₀ + ω x₀) t).
State critical(State s, double omega, double t) {
    const double envelope = std::exp(-omega * t);
    if (envelope == 0) // t·e^(−ωt) is 0 long before t overflows; avoid 0 × ∞
        return {0, 0};
    const double b = s.velocity + omega * s.offset;
    return {envelope * (s.offset + b * t), envelope * (s.velocity - omega * b * t)};
}

// ζ > 1: two real decay rates. The fast root is computed directly and the slow one as ω² / fast,
// which avoids the cancellation of −ω(ζ − √(ζ² − 1)) for strongly overdamped springs.
State overdamped(State s, double omega, double zeta, double t) {
    const double root = std::sqrt((zeta - 1) * (zeta + 1));
    const double fast = -omega * (zeta + root);
    const double slow = omega * omega / fast;
    const double fastPart = (s.velocity - slow * s.offset) / (fast - slow);
    const double slowPart = s.offset - fastPart;
    const double eSlow = std::exp(slow * t);
    const double eFast = std::exp(fast * t);
    return {slowPart * eSlow + fastPart * eFast, slow * slowPart * eSlow + fast * fastPart * eFast};
}

} // namespace

void Spring::update(double& value, double& velocity, double target, double deltaTime) const {
    if (!(deltaTime > 0))
        return;
    // An instantaneous spring, or an endless step of a damped one, ends on the target.
    if (!(duration > 0) || std::isinf(deltaTime)) {
        value = target;
        velocity = 0;
        return;
    }
    const double omega = 2 * std::numbers::pi / duration;
    const double zeta = dampingRatio(bounce);
    // Within 1e-9 of critical the critical solution is exact to far below display precision and
    // the other two forms would divide by a vanishing ω_d or root.
    constexpr double nearCritical = 1e-9;
    const State start{value - target, velocity};
    State end;
    if (zeta < 1 - nearCritical)
        end = underdamped(start, omega, zeta, deltaTime);
    else if (zeta <= 1 + nearCritical)
        end = critical(start, omega, deltaTime);
    else
        end = overdamped(start, omega, zeta, deltaTime);
    value = target + end.offset;
    velocity = end.velocity;
}

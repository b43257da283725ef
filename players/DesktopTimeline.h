#pragma once

// Normalises the timing desktop players report: nonsense durations become "unknown" (0) and
// the time left never goes negative.
namespace DesktopTimeline {

// The duration when it lies within 0 … 10,000,000 seconds, else 0 (also for NaN).
double duration(double seconds);

// total − elapsed when elapsed is finite and not negative, else total; never below 0.
double remaining(double total, double elapsed);

} // namespace DesktopTimeline

#pragma once

#include <string>

// Seconds as a clock: "m:ss" below an hour, "h:mm:ss" from an hour on, capped at 99:59:59.
// Negative or non-finite input reads as 0; fractions are dropped.
std::string clockString(double seconds);

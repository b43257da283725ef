#pragma once

#include "platform/posix/TraceLine.h"

#include <string>
#include <string_view>

// The diagnostic trace goes through the one writer that survives a reader going away.
using platform::posix::writeTraceLine;

// The shortest decimal that reads back as the same number, with at least one digit after the
// point: 1512 → "1512.0", 0.1 → "0.1".
std::string traceNumber(double value);

// "(x, y, width, height)" with each number as traceNumber writes it.
std::string traceFrame(double x, double y, double width, double height);

// "true" or "false".
inline std::string_view traceBool(bool value) {
    return value ? "true" : "false";
}

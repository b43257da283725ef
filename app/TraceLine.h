#pragma once

#include <string>
#include <string_view>

// Writes the text and a line feed to the descriptor in one unbuffered write, so lines from
// the diagnostic trace never interleave. Failures are ignored: tracing must not stop the program.
void writeTraceLine(std::string_view text, int fd = 1);

// The shortest decimal that reads back as the same number, with at least one digit after the
// point: 1512 → "1512.0", 0.1 → "0.1".
std::string traceNumber(double value);

// "(x, y, width, height)" with each number as traceNumber writes it.
std::string traceFrame(double x, double y, double width, double height);

// "true" or "false".
inline std::string_view traceBool(bool value) {
    return value ? "true" : "false";
}

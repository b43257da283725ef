/*
 * Writes numbers with std::to_chars, which ignores the locale, so the decimal point never becomes
 * a comma.
 */
#include "app/TraceLine.h"

#include <charconv>
#include <cmath>

std::string traceNumber(double value) {
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc())
        return "0.0";
    std::string text(buffer, end);
    // A whole number such as 1512 gains ".0"; 1e+30 keeps its exponent form, as a suffix there
    // would spoil it.
    if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

std::string traceFrame(double x, double y, double width, double height) {
    return "(" + traceNumber(x) + ", " + traceNumber(y) + ", " + traceNumber(width) + ", " +
           traceNumber(height) + ")";
}

#include "app/TraceLine.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <unistd.h>

void writeTraceLine(std::string_view text, int fd) {
    std::string line;
    line.reserve(text.size() + 1);
    line.append(text);
    line.push_back('\n');
    const char* cursor = line.data();
    size_t left = line.size();
    while (left > 0) {
        ssize_t written = ::write(fd, cursor, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        cursor += written;
        left -= static_cast<size_t>(written);
    }
}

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
    if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

std::string traceFrame(double x, double y, double width, double height) {
    return "(" + traceNumber(x) + ", " + traceNumber(y) + ", " + traceNumber(width) + ", " +
           traceNumber(height) + ")";
}

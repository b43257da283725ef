/*
 * Neither function keeps state: a number is parsed whole or refused, a name keeps its byte count.
 */
#include "app/TimerInput.h"

#include <charconv>
#include <cmath>

namespace TimerInput {

namespace {

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view spaces = " \t\r\n";
    const auto first = text.find_first_not_of(spaces);
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(spaces);
    return text.substr(first, last - first + 1);
}

bool isControl(unsigned char c) {
    return c < 0x20 || c == 0x7f;
}

} // namespace

std::optional<double> minutes(std::string_view text) {
    text = trimmed(text);
    // std::from_chars refuses a leading plus. One is dropped, so "+5" gives 5 and "++5" gives
    // nothing.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    const auto* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // The stop check refuses "5 min"; std::from_chars also reads "inf" and "nan", hence the finite
    // check. Negative numbers pass.
    if (text.empty() || error != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string title(std::string_view text) {
    std::string clean(text);
    for (char& c : clean)
        if (isControl(static_cast<unsigned char>(c)))
            c = ' ';
    return clean;
}

} // namespace TimerInput

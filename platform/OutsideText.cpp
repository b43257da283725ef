/*
 * Each function returns its own copy, so results outlive the peer's buffer; names are shortened,
 * URLs kept whole or dropped.
 */
#include "platform/OutsideText.h"

#include "platform/Utf8Text.h"

namespace outside {

std::string text(std::string_view value) {
    return std::string(utf8text::prefixCodePoints(value, textCodePoints));
}

std::string identifier(std::string_view value) {
    return std::string(utf8text::prefixCodePoints(value, identifierCodePoints));
}

std::string url(std::string_view value) {
    // The limit is inclusive: 16384 bytes pass, 16385 give an empty string.
    return value.size() > urlBytes ? std::string() : std::string(value);
}

} // namespace outside

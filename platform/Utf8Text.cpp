#include "platform/Utf8Text.h"

#include <iterator>
#include <utf8cpp/utf8.h>

namespace utf8text {

namespace {

// One code point of the text: where it starts, its length in bytes, and its value, which is
// absent (and the length 1) for a byte that is not well-formed UTF-8.
struct CodePoint {
    std::size_t at = 0;
    std::size_t length = 0;
    bool wellFormed = false;
    char32_t value = 0;
};

// Calls visit with each code point in order until it returns false. The library finds where
// the well-formed runs end; inside a run the code points are read without further checks.
template <typename Visit> void forEachCodePoint(std::string_view text, Visit visit) {
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* at = begin;
    while (at != end) {
        const char* const invalid = utf8::find_invalid(at, end);
        while (at != invalid) {
            const char* const start = at;
            const char32_t value = utf8::unchecked::next(at);
            if (!visit(CodePoint{static_cast<std::size_t>(start - begin),
                                 static_cast<std::size_t>(at - start), true, value}))
                return;
        }
        if (at == end)
            return;
        if (!visit(CodePoint{static_cast<std::size_t>(at - begin), 1, false, 0}))
            return;
        ++at;
    }
}

constexpr char32_t zeroWidthJoiner = 0x200D;

bool between(char32_t point, char32_t low, char32_t high) {
    return point >= low && point <= high;
}

// Code points that never start a character of their own.
bool extends(char32_t point) {
    return between(point, 0x0300, 0x036F) ||   // combining diacritical marks
           between(point, 0x0483, 0x0489) ||   // Cyrillic combining marks
           between(point, 0x0591, 0x05BD) ||   // Hebrew points
           between(point, 0x0610, 0x061A) ||   // Arabic marks
           between(point, 0x064B, 0x065F) ||   // Arabic vowel marks
           between(point, 0x0900, 0x0903) ||   // Devanagari signs
           between(point, 0x093A, 0x094F) ||   // Devanagari vowel signs and virama
           between(point, 0x0E31, 0x0E3A) ||   // Thai vowels and tone marks
           between(point, 0x0E47, 0x0E4E) ||   // Thai tone marks
           between(point, 0x1160, 0x11FF) ||   // Hangul medial vowels and finals
           between(point, 0x1AB0, 0x1AFF) ||   // combining marks extended
           between(point, 0x1DC0, 0x1DFF) ||   // combining marks supplement
           between(point, 0x200C, 0x200D) ||   // zero-width (non-)joiner
           between(point, 0x20D0, 0x20FF) ||   // combining marks for symbols
           between(point, 0x3099, 0x309A) ||   // kana voicing marks
           between(point, 0xFE00, 0xFE0F) ||   // variation selectors
           between(point, 0xFE20, 0xFE2F) ||   // combining half marks
           between(point, 0x1F3FB, 0x1F3FF) || // emoji skin tones
           between(point, 0xE0020, 0xE007F) || // emoji tags
           between(point, 0xE0100, 0xE01EF);   // variation selectors supplement
}

bool isRegionalIndicator(char32_t point) {
    return between(point, 0x1F1E6, 0x1F1FF);
}

// Unicode white space and line breaks (categories Zs, Zl, Zp, the C0 breaks and NEL).
bool isWhiteSpaceOrLineBreak(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

} // namespace

bool isValid(std::string_view text) {
    return utf8::is_valid(text.begin(), text.end());
}

std::string valid(std::string_view text) {
    std::string clean;
    clean.reserve(text.size());
    forEachCodePoint(text, [&](const CodePoint& point) {
        if (point.wellFormed)
            clean.append(text.substr(point.at, point.length));
        else
            clean += "\xEF\xBF\xBD";
        return true;
    });
    return clean;
}

std::string_view prefixCodePoints(std::string_view text, std::size_t limit) {
    std::size_t end = 0;
    std::size_t count = 0;
    forEachCodePoint(text, [&](const CodePoint& point) {
        if (count == limit)
            return false;
        ++count;
        end = point.at + point.length;
        return true;
    });
    return text.substr(0, end);
}

std::string_view prefixCharacters(std::string_view text, std::size_t limit) {
    std::size_t end = 0;
    std::size_t count = 0;
    char32_t previous = 0;
    std::size_t regionalRun = 0; // regional indicators in a row: pairs make one flag
    forEachCodePoint(text, [&](const CodePoint& point) {
        const bool joins = point.wellFormed && point.at > 0 &&
                           (extends(point.value) || previous == zeroWidthJoiner ||
                            (isRegionalIndicator(point.value) && regionalRun % 2 == 1));
        if (!joins) {
            if (count == limit)
                return false;
            ++count;
        }
        regionalRun = point.wellFormed && isRegionalIndicator(point.value) ? regionalRun + 1 : 0;
        previous = point.wellFormed ? point.value : 0;
        end = point.at + point.length;
        return true;
    });
    return text.substr(0, end);
}

std::optional<std::u32string> codePoints(std::string_view text) {
    if (!isValid(text))
        return std::nullopt;
    std::u32string points;
    utf8::unchecked::utf8to32(text.begin(), text.end(), std::back_inserter(points));
    return points;
}

std::string_view trimmed(std::string_view text) {
    std::size_t start = text.size();
    std::size_t end = 0;
    bool leading = true;
    forEachCodePoint(text, [&](const CodePoint& point) {
        const bool space = point.wellFormed && isWhiteSpaceOrLineBreak(point.value);
        if (leading && space)
            return true;
        if (leading)
            start = point.at;
        leading = false;
        if (!space)
            end = point.at + point.length;
        return true;
    });
    return start < end ? text.substr(start, end - start) : std::string_view();
}

} // namespace utf8text

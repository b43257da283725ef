#include "bridge/CharacterPrefix.h"

namespace {

constexpr char32_t zeroWidthJoiner = 0x200D;

// Decodes the code point at `at`; returns its length in bytes, 0 for a malformed sequence.
std::size_t decode(std::string_view text, std::size_t at, char32_t& point) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(at);
    std::size_t length = lead < 0x80           ? 1
                         : (lead >> 5) == 0x6  ? 2
                         : (lead >> 4) == 0xE  ? 3
                         : (lead >> 3) == 0x1E ? 4
                                               : 0;
    if (length == 0 || at + length > text.size())
        return 0;
    if (length == 1) {
        point = lead;
        return 1;
    }
    char32_t value = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    point = value;
    return length;
}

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

} // namespace

std::string_view prefixCharacters(std::string_view text, std::size_t limit) {
    std::size_t at = 0;
    std::size_t count = 0;
    char32_t previous = 0;
    std::size_t regionalRun = 0; // regional indicators in a row: pairs make one flag
    while (at < text.size()) {
        char32_t point = 0;
        std::size_t length = decode(text, at, point);
        bool malformed = length == 0;
        bool joins = !malformed && at > 0 &&
                     (extends(point) || previous == zeroWidthJoiner ||
                      (isRegionalIndicator(point) && regionalRun % 2 == 1));
        if (!joins) {
            if (count == limit)
                break;
            ++count;
        }
        regionalRun = !malformed && isRegionalIndicator(point) ? regionalRun + 1 : 0;
        previous = malformed ? 0 : point;
        at += malformed ? 1 : length;
    }
    return text.substr(0, at);
}

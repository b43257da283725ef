#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// UTF-8 text as the program meets it: from other programs, so not always well formed. Well-formed
// means no overlong forms, no surrogates and nothing past U+10FFFF; a byte that is not part of a
// well-formed sequence counts as one code point (and one character) of its own.
namespace utf8text {

bool isValid(std::string_view text);

// The text with U+FFFD in place of each byte that is not well-formed UTF-8, so it can be stored.
std::string valid(std::string_view text);

// The first `limit` code points.
std::string_view prefixCodePoints(std::string_view text, std::size_t limit);

// The first `limit` user-perceived characters. A character is a base code point with what
// attaches to it: combining marks, variation selectors, emoji modifiers and tags,
// zero-width-joined sequences, Hangul vowel and final jamo, and flag pairs, so a cut never
// separates an accent or an emoji sequence from its base.
std::string_view prefixCharacters(std::string_view text, std::size_t limit);

// The code points of the text; nothing when it is not well-formed.
std::optional<std::u32string> codePoints(std::string_view text);

// The text without white space and line breaks at either end.
std::string_view trimmed(std::string_view text);

} // namespace utf8text

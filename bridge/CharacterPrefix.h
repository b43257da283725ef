#pragma once

#include <cstddef>
#include <string_view>

// The first `limit` user-perceived characters of UTF-8 text. A character is a base code point
// with what attaches to it: combining marks, variation selectors, emoji modifiers and tags,
// zero-width-joined sequences, Hangul vowel and final jamo, and flag pairs, so a cut never
// separates an accent or an emoji sequence from its base. Bytes that are not UTF-8 count as
// one character each.
std::string_view prefixCharacters(std::string_view text, std::size_t limit);

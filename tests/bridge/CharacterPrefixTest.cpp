/*
 * Checks that prefixCharacters counts what a reader sees as one character, not bytes or code
 * points, and does not cut inside one.
 */
#include "bridge/CharacterPrefix.h"

#include <gtest/gtest.h>
#include <string>

TEST(CharacterPrefix, CutsAfterWholeCharacters) {
    struct Case {
        const char* what;
        std::string text;
        std::size_t limit;
        std::string expected;
    };
    // A flag is two code points of four bytes each, so a limit of 1 must return 8 bytes, and four
    // in a row must split into two pairs.
    const std::string flagFrance = "\xf0\x9f\x87\xab\xf0\x9f\x87\xb7";
    const std::string flagItaly = "\xf0\x9f\x87\xae\xf0\x9f\x87\xb9";
    const std::string family = "\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7"; // woman ZWJ girl
    const std::string thumbsUpTone = "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd";
    // Some literals are split before "a" because a hex escape would otherwise swallow that letter
    // as another digit.
    const Case cases[] = {
        {"shorter than the limit", "abc", 5, "abc"},
        {"ASCII", "abcdef", 3, "abc"},
        {"zero", "abc", 0, ""},
        {"two-byte letters", "\xc3\xa9\xc3\xa8\xc3\xaa", 2, "\xc3\xa9\xc3\xa8"},
        {"combining accent stays",
         "e\xcc\x81"
         "a",
         1, "e\xcc\x81"},
        {"flags pair up", flagFrance + flagItaly, 1, flagFrance},
        {"joined emoji", family + "x", 1, family},
        {"skin tone", thumbsUpTone + "x", 1, thumbsUpTone},
        {"variation selector", "\xe2\x9d\xa4\xef\xb8\x8f!", 1, "\xe2\x9d\xa4\xef\xb8\x8f"},
        {"bad bytes count one each",
         "\xff\xfe"
         "a",
         2, "\xff\xfe"},
        {"truncated sequence", "a\xe2\x82", 2, "a\xe2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(prefixCharacters(c.text, c.limit), c.expected) << c.what;
}

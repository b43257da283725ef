/*
 * Runs tables of byte strings through the UTF-8 helpers: cutting to a number of characters or code
 * points, validating, replacing bad bytes, decoding and trimming. Strings are written as byte
 * escapes so that malformed input can be given exactly. The row's what text names the failing
 * case.
 */
#include "platform/Utf8Text.h"

#include <gtest/gtest.h>
#include <string>

TEST(Utf8Text, PrefixCharactersCutsAfterWholeCharacters) {
    struct Case {
        const char* what;
        std::string text;
        std::size_t limit;
        std::string expected;
    };
    // A flag is two code points of four bytes each, so a limit of one must keep eight bytes, and
    // two flags in a row must split in the middle.
    const std::string flagFrance = "\xf0\x9f\x87\xab\xf0\x9f\x87\xb7";
    const std::string flagItaly = "\xf0\x9f\x87\xae\xf0\x9f\x87\xb9";
    const std::string family = "\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7"; // woman ZWJ girl
    const std::string thumbsUpTone = "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd";
    // Limits count what a reader sees as one character, not bytes or code points: two accented
    // letters take four bytes. Literals are split before "a" because a hex escape would swallow it
    // as another digit. In the truncated row "a" is the first character and \xe2 the second, so
    // \x82 is cut off.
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
        EXPECT_EQ(utf8text::prefixCharacters(c.text, c.limit), c.expected) << c.what;
}

// What counts as well-formed, and what takes U+FFFD's place when text is stored.
TEST(Utf8Text, OnlyWellFormedTextIsValidAndEachBadByteIsReplaced) {
    // One replacement stands for each bad byte, not for each bad sequence: "ok\xe2\x82" becomes
    // "ok" and two replacements, nine bytes... in all eight.
    const std::string replacement = "\xef\xbf\xbd";
    struct Case {
        const char* what;
        std::string text;
        bool valid;
        std::string stored;
    };
    const Case cases[] = {
        {"ASCII", "abc", true, "abc"},
        {"two, three and four bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5", true,
         "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5"},
        {"overlong slash", "a\xc0\xaf", false, "a" + replacement + replacement},
        {"surrogate", "\xed\xa0\x80", false, replacement + replacement + replacement},
        {"past U+10FFFF", "\xf4\x90\x80\x80", false,
         replacement + replacement + replacement + replacement},
        {"truncated at the end", "ok\xe2\x82", false, "ok" + replacement + replacement},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8text::isValid(c.text), c.valid) << c.what;
        EXPECT_EQ(utf8text::valid(c.text), c.stored) << c.what;
        // Decoding gives no value at all for malformed text, with no partial result.
        EXPECT_EQ(utf8text::codePoints(c.text).has_value(), c.valid) << c.what;
    }
    EXPECT_EQ(utf8text::codePoints("a\xc3\xa9\xf0\x9f\x8e\xb5"),
              std::u32string(U"a\u00e9\U0001F3B5"));
}

TEST(Utf8Text, PrefixCodePointsAndTrimming) {
    // Code points are counted here, so the accent is separated from its "e", where
    // prefixCharacters would keep both.
    EXPECT_EQ(utf8text::prefixCodePoints("e\xcc\x81xyz", 1), "e");
    EXPECT_EQ(utf8text::prefixCodePoints("\xc3\xa9\xc3\xa8", 1), "\xc3\xa9");
    EXPECT_EQ(utf8text::prefixCodePoints("ab", 5), "ab");

    struct Case {
        const char* what;
        std::string text;
        std::string expected;
    };
    // Trimming covers Unicode spaces of several bytes at both ends. In the last row the space
    // follows a bad byte, so it is an inner space and stays.
    const Case cases[] = {
        {"ASCII space and breaks", " \t\nTea\r\n", "Tea"},
        {"no-break and ideographic spaces", "\xc2\xa0Tea\xe3\x80\x80", "Tea"},
        {"line separator", "\xe2\x80\xa8Tea\xe2\x80\xa9", "Tea"},
        {"inner space stays", " green tea ", "green tea"},
        {"only space", " \xc2\xa0 ", ""},
        {"a bad byte is not space", "\xff Tea", "\xff Tea"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf8text::trimmed(c.text), c.expected) << c.what;
}

/*
 * Tries the limits on outside text at their edges: texts and identifiers are shortened by whole
 * code points, while a URL over its limit in bytes is dropped entirely. Expected results are built
 * from the limits themselves.
 */
#include "platform/OutsideText.h"

#include <gtest/gtest.h>

namespace {

std::string repeated(const std::string& piece, std::size_t times) {
    std::string all;
    for (std::size_t i = 0; i < times; ++i)
        all += piece;
    return all;
}

TEST(OutsideText, TextsAndIdentifiersAreCutInCodePointsNeverInsideOne) {
    struct Case {
        std::string given;
        std::string (*cut)(std::string_view);
        std::string expected;
    };
    const std::size_t text = outside::textCodePoints;
    const std::size_t id = outside::identifierCodePoints;
    // A character of two or four bytes counts as one, so those results hold two or four times as
    // many bytes as the limit.
    const Case cases[] = {
        {"Song", outside::text, "Song"},
        {repeated("a", text), outside::text, repeated("a", text)},
        {repeated("a", text + 1), outside::text, repeated("a", text)},
        {repeated("\u00e9", text + 5), outside::text, repeated("\u00e9", text)},
        {repeated("\U0001F3B5", 100'000), outside::text, repeated("\U0001F3B5", text)},
        {repeated("x", id + 1), outside::identifier, repeated("x", id)},
        {"", outside::text, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given.substr(0, 20));
        EXPECT_EQ(c.cut(c.given), c.expected);
    }
}

TEST(OutsideText, AURLTooLongToKeepIsDroppedNotCut) {
    // The prefix has 8 bytes, so this is exactly urlBytes long and one more letter is too many.
    const std::string fits = "file:///" + std::string(outside::urlBytes - 8, 'a');
    EXPECT_EQ(outside::url(fits), fits);
    EXPECT_EQ(outside::url(fits + "b"), "");
}

} // namespace

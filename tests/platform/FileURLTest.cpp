/*
 * Runs pathOfFileURL over a table of URLs and compares each result with the expected path, where
 * std::nullopt stands for a refusal; a failing row prints its URL.
 */
#include "platform/posix/FileURL.h"

#include <gtest/gtest.h>

namespace {

using platform::posix::pathOfFileURL;

TEST(FileURL, DecodesLocalFileURLsAndRefusesEverythingElse) {
    struct Case {
        std::string url;
        std::optional<std::string> path;
    };
    // Escapes decode to raw bytes with hex digits in either case: %C3%A9 and %c3%a9 both give the
    // bytes C3 A9.
    const Case cases[] = {
        {"file:///music/a%20b.flac", "/music/a b.flac"},
        {"FILE://localhost/music/%C3%A9t%c3%a9.mp3", "/music/\xC3\xA9t\xC3\xA9.mp3"},
        {"file:///cover.png?size=300#top", "/cover.png"},
        {"file:///", "/"},
        {"file://elsewhere/music/a.flac", std::nullopt},
        {"file:music/a.flac", std::nullopt},
        {"file://", std::nullopt},
        {"https://example.com/a.png", std::nullopt},
        {"/music/a.flac", std::nullopt},
        {"file:///a%2", std::nullopt},
        {"file:///a%zz", std::nullopt},
        {"file:///a%00b", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pathOfFileURL(c.url), c.path) << c.url;
}

} // namespace

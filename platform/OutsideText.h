#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Where text from other programs enters: players' metadata, accessibility names and window
// titles, the browser's tab titles, web look-up answers. A peer may send megabytes; nothing
// the program shows or compares needs more than these bounds, so everything is cut here before
// it is stored, and memory and layout never follow what a peer sends.
namespace outside {

// Titles, artists, albums, names: far more than any line of the panel can show.
inline constexpr std::size_t textCodePoints = 512;
// Track ids, bus names, desktop entries, element ids.
inline constexpr std::size_t identifierCodePoints = 1024;
// Whole URLs, in bytes: a local path escaped three times over still fits.
inline constexpr std::size_t urlBytes = 16 * 1024;
// Entries of a list (artists of a track).
inline constexpr std::size_t listEntries = 64;

// The first textCodePoints code points.
std::string text(std::string_view value);
// The first identifierCodePoints code points.
std::string identifier(std::string_view value);
// The URL, or empty when longer than urlBytes: a cut URL would name something else.
std::string url(std::string_view value);

} // namespace outside

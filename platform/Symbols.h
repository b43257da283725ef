#pragma once

#include "platform/Color.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A named symbol at a point size with its palette (first colour for the primary layer, second
// for a secondary layer where the glyph has one). Symbols are always drawn semibold.
struct SymbolStyle {
    std::string name;
    double size = 13;
    std::vector<Color> colors;

    friend bool operator==(const SymbolStyle&, const SymbolStyle&) = default;
};

// Where a symbol name's glyph comes from in the Material Icons font.
struct SymbolGlyph {
    char32_t codepoint = 0;    // the glyph in the "Material Icons" font
    std::string_view ligature; // its ligature name in that font
    std::string_view badge;    // digits drawn inside the glyph (the font lacks a 15-second skip)
};

namespace Symbols {

// The one table of symbol names the panel and the alerts use. Unknown names give nothing, and
// whoever draws them draws nothing.
std::optional<SymbolGlyph> glyph(std::string_view name);
// Every name the table knows, in table order.
std::vector<std::string_view> names();

// The filled lightning bolt shown with "Power connected".
inline constexpr std::string_view filledBolt = "bolt.fill";

} // namespace Symbols

} // namespace platform

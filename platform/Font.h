#pragma once

#include "platform/Color.h"

#include <cstdint>

namespace platform {

enum class FontWeight : std::uint8_t { regular, medium, semibold, bold };

// The panel's text face (Inter when installed, else the desktop's sans-serif) at a size in
// points. Monospaced digits keep changing numbers (countdowns, elapsed time) from jittering.
struct Font {
    double size = 13;
    FontWeight weight = FontWeight::regular;
    bool monospacedDigits = false;

    friend bool operator==(const Font&, const Font&) = default;
};

enum class TextAlignment : std::uint8_t { left, center, right };

// How drawText lays out one paragraph: a single line from the top of its rectangle, cut at
// the tail with an ellipsis when it does not fit the width.
struct TextStyle {
    Font font;
    Color color = Color::white();
    TextAlignment alignment = TextAlignment::left;

    friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

} // namespace platform

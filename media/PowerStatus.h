#pragma once

#include <optional>

// The internal battery: charge and whether mains power is connected.
struct PowerStatus {
    bool pluggedIn = false;
    int percent = 0; // 0 … 100 for a sane battery

    // The first internal battery the power registry describes completely; absent on a computer
    // without one.
    static std::optional<PowerStatus> read();

    friend bool operator==(const PowerStatus&, const PowerStatus&) = default;
};

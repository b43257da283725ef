#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::posix {

// A UUID compared by value; written with upper-case digits, read in either case.
struct Uuid {
    std::array<std::uint8_t, 16> bytes{};

    static std::optional<Uuid> parse(std::string_view text);
    // A random (version 4) UUID.
    static Uuid random();
    std::string string() const; // canonical 8-4-4-4-12, upper case

    friend auto operator<=>(const Uuid&, const Uuid&) = default;
};

} // namespace platform::posix

/*
 * A width and height pair, zero by default, compared exactly without tolerance.
 */
#pragma once

namespace platform {

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

} // namespace platform

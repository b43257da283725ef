#pragma once

#include <string>
#include <string_view>

namespace testing_support {

// The piece written the given number of times in a row.
inline std::string repeated(std::string_view piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

} // namespace testing_support

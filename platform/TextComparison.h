#pragma once

#include <string>
#include <string_view>

namespace platform {

// The ordering a file browser shows names in: case-insensitive, in the user's language, with
// runs of digits compared as numbers ("Speaker 9" before "Speaker 10").
class TextComparison {
public:
    virtual ~TextComparison() = default;
    // Keys that compare byte-wise in that order.
    virtual std::string sortKey(std::string_view text) = 0;
};

} // namespace platform

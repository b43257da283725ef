#pragma once

#include <string>

namespace platform {

// The desktop's clipboard. Main thread only.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    // Replaces the clipboard's contents with plain text that stays available after the program
    // ends.
    virtual void setString(const std::string& text) = 0;
};

} // namespace platform

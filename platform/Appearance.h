#pragma once

namespace platform {

// How the desktop asks programs to present themselves.
class Appearance {
public:
    virtual ~Appearance() = default;
    // True when the user asked for less motion: animations settle at once. Read once per
    // display frame, so it must be cheap and must not allocate.
    virtual bool reduceMotion() = 0;
};

} // namespace platform

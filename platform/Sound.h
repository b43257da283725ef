#pragma once

namespace platform {

// Short signals to the user.
class Sound {
public:
    virtual ~Sound() = default;
    // The desktop's alert sound; never blocks.
    virtual void beep() = 0;
};

} // namespace platform

#pragma once

namespace platform {

// The desktop's media keys, pressed on the user's behalf.
class MediaKeys {
public:
    virtual ~MediaKeys() = default;
    // Presses play/pause so that whatever the desktop routes the key to acts on it; false when
    // nothing could be sent.
    virtual bool postPlayPause() = 0;
};

} // namespace platform

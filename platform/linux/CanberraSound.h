#pragma once

#include "platform/Sound.h"

#include <memory>

typedef struct _GdkDisplay GdkDisplay;

namespace platform::linux_impl {

// The desktop's alert: the sound theme's "bell" event through libcanberra, else (no sound
// server, no theme sound, sounds off) the display's bell, which the desktop turns into its own
// alert. libcanberra connects to the sound server and decodes the file on the calling thread,
// so every sound is played on a thread of its own: beep() returns at once. A few beeps may wait
// there; more are dropped, as they would only ring over one another.
class CanberraSound : public Sound {
public:
    explicit CanberraSound(GdkDisplay* display);
    // Waits briefly for a sound being started; a sound server that hangs is left to the thread.
    ~CanberraSound() override;
    CanberraSound(const CanberraSound&) = delete;
    CanberraSound& operator=(const CanberraSound&) = delete;

    void beep() override;

private:
    struct Player;
    std::shared_ptr<Player> player_;
};

} // namespace platform::linux_impl

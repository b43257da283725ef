#pragma once

#include <functional>

namespace platform::linux_impl {

// Asks in a dialog, on the main loop whichever thread calls, whether the user allows reading and
// controlling other applications; `answered` gets the answer. Closing the window is no answer, and
// without a display nothing is shown.
void askTrustInDialog(std::function<void(bool allowed)> answered);

} // namespace platform::linux_impl

#pragma once

#include "platform/Dispatch.h"

#include <functional>

namespace platform::linux_impl {

// Asks in a dialog, shown from the main queue whichever thread calls, whether the user allows
// reading and controlling other applications; `answered` gets the answer. Closing the window is
// no answer, and without a display nothing is shown.
void askTrustInDialog(Dispatch& mainQueue, std::function<void(bool allowed)> answered);

} // namespace platform::linux_impl

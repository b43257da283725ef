#pragma once

#include "platform/Pasteboard.h"

namespace platform::linux_impl {

// The CLIPBOARD selection. X11 keeps no clipboard of its own: the text lives in this process,
// so it is also handed to the desktop's clipboard manager (where one runs) to outlive it.
class GtkPasteboard : public Pasteboard {
public:
    void setString(const std::string& text) override;
};

} // namespace platform::linux_impl

#pragma once

#include "platform/TextComparison.h"

namespace platform {

// The order a file browser shows names in: the user's locale, case folded, digits compared as
// numbers. On Linux it is GLib's file-name collation (platform/linux/FileNameOrder.cpp): a library
// routine rather than a service of the desktop, so the fakes use the real one too.
class FileNameOrder : public TextComparison {
public:
    std::string sortKey(std::string_view text) override;
};

} // namespace platform

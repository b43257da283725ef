#pragma once

#include "platform/TextComparison.h"

namespace platform::linux_impl {

// GLib's file-name collation: the user's locale, case folded, digits compared as numbers.
class GLibTextComparison : public TextComparison {
public:
    std::string sortKey(std::string_view text) override;
};

} // namespace platform::linux_impl

#pragma once

#include "platform/TextComparison.h"

namespace platform::fake {

// The same ordering the program uses (GLib's file-name collation): it is a library routine,
// not something a test needs to script.
class CollatingTextComparison : public TextComparison {
public:
    std::string sortKey(std::string_view text) override;
};

} // namespace platform::fake

/*
 * Keeps only the latest string set, with no value before the first write.
 */
#pragma once

#include "platform/Pasteboard.h"

#include <optional>

namespace platform::fake {

class FakePasteboard : public Pasteboard {
public:
    void setString(const std::string& text) override { contents = text; }
    std::optional<std::string> contents;
};

} // namespace platform::fake

/*
 * Returns a copy of the scripted list, which starts with no value at all, as distinct from an
 * empty list.
 */
#pragma once

#include "platform/PowerSources.h"

namespace platform::fake {

// Scripted power-source descriptions.
class FakePowerSources : public PowerSources {
public:
    std::optional<std::vector<PowerSourceDescription>> sources() override { return list; }

    std::optional<std::vector<PowerSourceDescription>> list;
};

} // namespace platform::fake

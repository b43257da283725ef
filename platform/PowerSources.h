#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace platform {

// One power source described by keys such as "Type" ("InternalBattery"), "Power Source
// State" ("AC Power" or "Battery Power"), "Current Capacity" and "Max Capacity".
using PowerSourceValue = std::variant<std::string, std::int64_t, bool>;
using PowerSourceDescription = std::map<std::string, PowerSourceValue, std::less<>>;

class PowerSources {
public:
    virtual ~PowerSources() = default;
    // Absent when the registry cannot be read at all.
    virtual std::optional<std::vector<PowerSourceDescription>> sources() = 0;
};

} // namespace platform

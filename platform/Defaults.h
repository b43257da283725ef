#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace platform {

// The user's preferences: a small persistent map from keys to JSON values.
class Defaults {
public:
    virtual ~Defaults() = default;
    virtual std::optional<nlohmann::json> value(const std::string& key) = 0;
    // Stores the value; a failure to persist is reported on standard error and keeps the
    // value for this run.
    virtual void setValue(const std::string& key, nlohmann::json value) = 0;
    virtual void removeValue(const std::string& key) = 0;
};

} // namespace platform

#pragma once

#include "platform/Defaults.h"

#include <map>
#include <nlohmann/json.hpp>

namespace platform::fake {

// Preferences held in memory for one test.
class MemoryDefaults : public Defaults {
public:
    std::optional<nlohmann::json> value(const std::string& key) override;
    void setValue(const std::string& key, nlohmann::json value) override;
    void removeValue(const std::string& key) override;

    int writes() const { return writes_; }

private:
    std::map<std::string, nlohmann::json> values_;
    int writes_ = 0;
};

} // namespace platform::fake

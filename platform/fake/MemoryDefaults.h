#pragma once

#include "platform/Defaults.h"

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

namespace platform::fake {

// Preferences held in memory for one test; safe to use from several threads like the real store.
class MemoryDefaults : public Defaults {
public:
    std::optional<nlohmann::json> value(const std::string& key) override;
    void setValue(const std::string& key, nlohmann::json value) override;
    void removeValue(const std::string& key) override;

    int writes() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, nlohmann::json> values_; // guarded by mutex_
    int writes_ = 0;                               // guarded by mutex_
};

} // namespace platform::fake

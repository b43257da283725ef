/*
 * Asks the platform's power service for its sources and returns the first that fromDescription
 * accepts as a complete internal battery. No service, no list and no acceptable source all give
 * the same empty result.
 */
#include "media/PowerStatus.h"

#include "platform/Services.h"

#include <cmath>

namespace {

// Null both when the key is absent and when its value has another type, so callers need one check.
template <typename T>
const T* entry(const platform::PowerSourceDescription& description, std::string_view key) {
    auto found = description.find(key);
    return found == description.end() ? nullptr : std::get_if<T>(&found->second);
}

std::optional<PowerStatus> fromDescription(const platform::PowerSourceDescription& description) {
    const auto* type = entry<std::string>(description, "Type");
    const auto* state = entry<std::string>(description, "Power Source State");
    const auto* current = entry<std::int64_t>(description, "Current Capacity");
    const auto* maximum = entry<std::int64_t>(description, "Max Capacity");
    if (!type || *type != "InternalBattery" || !state || !current || !maximum || *maximum < 1)
        return std::nullopt;
    // Dividing as doubles keeps the fraction: 4321 of 5000 is 86.42, rounded to 86. The check
    // above rules out a zero divisor.
    const double share = static_cast<double>(*current) / static_cast<double>(*maximum) * 100.0;
    return PowerStatus{*state == "AC Power", static_cast<int>(std::round(share))};
}

} // namespace

std::optional<PowerStatus> PowerStatus::read() {
    auto* power = platform::services().powerSources;
    if (!power)
        return std::nullopt;
    auto sources = power->sources();
    if (!sources)
        return std::nullopt;
    for (const auto& description : *sources)
        if (auto status = fromDescription(description))
            return status;
    return std::nullopt;
}

#pragma once

#include "platform/PowerSources.h"

namespace platform::linux_impl {

// Batteries and mains adapters from the kernel's power-supply class. Each system battery
// becomes an "InternalBattery" description; peripheral batteries (a mouse's) are left out.
// Plugged in means a mains, USB or wireless supply reports online, or, without any such supply
// in the tree, a battery that is not discharging.
class SysfsPowerSources : public PowerSources {
public:
    explicit SysfsPowerSources(std::string root = "/sys/class/power_supply");

    std::optional<std::vector<PowerSourceDescription>> sources() override;

private:
    std::string root_;
};

} // namespace platform::linux_impl

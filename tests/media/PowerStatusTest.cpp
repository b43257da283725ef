/*
 * Checks how a charge percentage and a mains flag are derived from power source descriptions. One
 * test feeds hand-made descriptions through the fake platform, the other reads fixture directories
 * through SysfsPowerSources. Both end in the static PowerStatus::read(), which takes its input
 * from the installed services, so the sources must be in place before each call.
 */
#include "media/PowerStatus.h"

#include "platform/fake/FakePlatform.h"
#include "platform/linux/SysfsPowerSources.h"

#include <gtest/gtest.h>

using platform::PowerSourceDescription;
using namespace std::string_literals;

namespace {

PowerSourceDescription battery(std::string state, std::int64_t current, std::int64_t maximum) {
    return {{"Type", "InternalBattery"s},
            {"Power Source State", std::move(state)},
            {"Current Capacity", current},
            {"Max Capacity", maximum}};
}

// A missing optional means there is no registry to ask, which differs from a registry with an
// empty list; both give no status.
struct DescriptionCase {
    const char* name;
    std::optional<std::vector<PowerSourceDescription>> sources;
    std::optional<PowerStatus> expected;
};

TEST(PowerStatus, ReadsTheFirstCompleteInternalBattery) {
    // Both variants start from a complete battery and change a single entry, so only that entry
    // can cause the skip.
    auto ups = battery("AC Power", 50, 100);
    ups["Type"] = "UPS"s;
    auto textCapacity = battery("AC Power", 50, 100);
    textCapacity["Current Capacity"] = "50"s;
    // 4999 of 10000 is 49.99 percent and gives 50, while 4949 is 49.49 percent and gives 49. A
    // maximum of 0 allows no percentage, so there is no status, whereas a current capacity of 0 is
    // a valid reading.
    const DescriptionCase cases[] = {
        {"no registry", std::nullopt, std::nullopt},
        {"no sources", std::vector<PowerSourceDescription>{}, std::nullopt},
        {"rounds half up", std::vector{battery("AC Power", 4999, 10000)}, PowerStatus{true, 50}},
        {"rounds down", std::vector{battery("AC Power", 4949, 10000)}, PowerStatus{true, 49}},
        {"any other state is on battery", std::vector{battery("Battery Power", 1, 1)},
         PowerStatus{false, 100}},
        {"max capacity 0", std::vector{battery("AC Power", 0, 0)}, std::nullopt},
        {"capacity 0", std::vector{battery("Battery Power", 0, 100)}, PowerStatus{false, 0}},
        {"other types are skipped", std::vector{ups, battery("Battery Power", 30, 100)},
         PowerStatus{false, 30}},
        {"a capacity of the wrong type is skipped",
         std::vector{textCapacity, battery("AC Power", 70, 100)}, PowerStatus{true, 70}},
    };
    platform::fake::FakePlatform platform;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform.powerSources.list = c.sources;
        EXPECT_EQ(PowerStatus::read(), c.expected);
    }
}

struct TreeCase {
    const char* tree;
    std::optional<PowerStatus> expected;
};

TEST(PowerStatus, ReadsSysfsPowerSupplyTrees) {
    const TreeCase cases[] = {
        {"charging", PowerStatus{true, 80}},
        {"discharging", PowerStatus{false, 49}},
        {"full", PowerStatus{true, 100}},
        {"no-battery", std::nullopt},
        {"capacity-zero", PowerStatus{false, 0}},
        {"peripheral-only", std::nullopt},
        {"zero-full", std::nullopt},
        {"usb-charger", PowerStatus{true, 60}},
        {"missing-tree", std::nullopt},
    };
    platform::fake::FakePlatform platform;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tree);
        platform::linux_impl::SysfsPowerSources sources(std::string(NOCTAVEL_FIXTURES_DIR) +
                                                        "/power/" + c.tree);
        // Starts from the fake services and swaps only the power sources. The set holds a plain
        // pointer, so the local object has to live through the read() below.
        auto set = platform.fakeServices();
        set.powerSources = &sources;
        platform::install(set);
        EXPECT_EQ(PowerStatus::read(), c.expected);
    }
}

} // namespace

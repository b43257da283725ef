#include "platform/linux/AppleNotch.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

using platform::Rect;
using platform::Screen;
using platform::linux_impl::AppleNotch;
using platform::linux_impl::applyNotch;
using platform::linux_impl::readAppleNotch;

namespace {

struct SystemCase {
    const char* fixture;
    std::optional<AppleNotch> expected;
};

TEST(AppleNotch, ReadFromTheDeviceTreeOnlyWhenTheRowsAreShown) {
    const SystemCase cases[] = {
        {"macbook-pro-14-notch-shown", AppleNotch{384, 74}}, // "Y"
        {"macbook-air-13-notch-shown", AppleNotch{340, 64}}, // "1", another model
        {"macbook-pro-14-notch-hidden", std::nullopt},       // booted without show_notch
        {"mac-mini-no-notch", std::nullopt},                 // a model without a notch
        {"macbook-pro-14-short-height", std::nullopt},       // a malformed property
        {"no-such-system", std::nullopt},                    // not an Apple machine at all
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::string root = std::string(NOCTAVEL_FIXTURES_DIR) + "/devicetree/" + c.fixture;
        EXPECT_EQ(readAppleNotch(root), c.expected);
    }
}

TEST(AppleNotch, MenuBarAreasRunFromTheScreenEdgesToTheCentredNotch) {
    struct Case {
        Rect frame;
        AppleNotch notch;
        double scale;
        Rect left;
        Rect right;
        double inset;
    };
    const Case cases[] = {
        // A 14" panel at twice the pixels per point: the notch is 192 × 37 points.
        {{0, 0, 1512, 982}, {384, 74}, 2, {0, 945, 660, 37}, {852, 945, 660, 37}, 37},
        // Away from the origin, one pixel per point.
        {{100, -50, 1000, 600}, {200, 30}, 1, {100, 520, 400, 30}, {700, 520, 400, 30}, 30},
    };
    for (const auto& c : cases) {
        Screen screen;
        screen.frame = c.frame;
        applyNotch(screen, c.notch, c.scale);
        EXPECT_EQ(screen.auxiliaryTopLeftArea, c.left);
        EXPECT_EQ(screen.auxiliaryTopRightArea, c.right);
        EXPECT_EQ(screen.safeAreaTopInset, c.inset);
    }
}

} // namespace

/*
 * Writes a small proc folder with one mpv process in it and follows that process to an icon.
 * LinuxWorkspace lists the application, then asks for its picture through a callback that passes
 * the desktop id and icon name on to ThemeIcons. The callback holds the icons by reference, so
 * they are declared before the workspace and outlive it. A second case asks ThemeIcons directly
 * for names that match nothing.
 */
#include "platform/linux/ThemeIcons.h"

#include "platform/linux/LinuxWorkspace.h"
#include "tests/support/TemporaryDirectory.h"

#include <fstream>
#include <gtest/gtest.h>

namespace {

// mpv is a test peer, so its desktop entry and themed icon are installed where tests run.
constexpr const char* mpvEntry = "/usr/share/applications/mpv.desktop";

TEST(ThemeIcons, ApplicationIconComesFromItsDesktopEntry) {
    if (!std::filesystem::exists(mpvEntry))
        GTEST_SKIP() << "mpv's desktop entry is not installed";
    testing_support::TemporaryDirectory proc;
    std::filesystem::create_directories(proc.path() / "50");
    // These are the first four fields of a stat line. The loop adds eighteen zeros for fields 5 to
    // 22, so a reader finds a value as far as the start time, field 22 in Linux's layout.
    std::string stat = "50 (mpv) S 1";
    for (int field = 5; field <= 22; ++field)
        stat += " 0";
    std::ofstream(proc.path() / "50" / "stat") << stat << "\n";
    std::filesystem::create_symlink("/usr/bin/mpv", proc.path() / "50" / "exe");

    platform::linux_impl::ApplicationCatalogue catalogue;
    platform::linux_impl::ThemeIcons icons;
    platform::linux_impl::LinuxWorkspace workspace(
        catalogue, proc.path().string(), false, nullptr,
        [&](const std::string& desktopId, const std::string& iconName) {
            return icons.icon(desktopId, iconName);
        });
    auto applications = workspace.runningApplications();
    ASSERT_EQ(applications.size(), 1u);
    EXPECT_EQ(applications[0].bundleIdentifier, "com.colliderli.iina");
    auto icon = workspace.icon(applications[0]);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width, platform::linux_impl::ThemeIcons::pixelSize);
    EXPECT_EQ(icon->height, platform::linux_impl::ThemeIcons::pixelSize);
    bool anyOpaque = false;
    for (std::uint32_t pixel : icon->pixels) {
        // Alpha is the top byte: 0x80402010 has alpha 0x80 and channels 0x40, 0x20 and 0x10, which
        // pass.
        const std::uint32_t alpha = pixel >> 24;
        anyOpaque = anyOpaque || alpha > 0;
        // Premultiplied: no colour channel exceeds alpha.
        ASSERT_LE((pixel >> 16) & 0xff, alpha);
        ASSERT_LE((pixel >> 8) & 0xff, alpha);
        ASSERT_LE(pixel & 0xff, alpha);
    }
    EXPECT_TRUE(anyOpaque);
    EXPECT_EQ(workspace.icon(applications[0]), icon); // decoded once

    // The proc folder has no process 4242.
    EXPECT_FALSE(workspace.icon(platform::RunningApplication{4242, {}, {}, false}));
}

TEST(ThemeIcons, UnknownNamesHaveNoIcon) {
    platform::linux_impl::ThemeIcons icons;
    EXPECT_FALSE(icons.icon("no-such-application.desktop", "no-such-icon-anywhere"));
}

} // namespace

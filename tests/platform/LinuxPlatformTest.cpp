/*
 * Installs the Linux services as the global set, uses the clock and the defaults through it, and
 * checks that a stored value is in the JSON file after the platform has been destroyed.
 */
#include "platform/linux/LinuxPlatform.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(LinuxPlatform, InstalledServicesAreTheLinuxOnes) {
    std::string pattern = (fs::temp_directory_path() / "noctavel-platform-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable string.
    const fs::path root = mkdtemp(pattern.data());
    const fs::path file = root / "defaults.json";
    {
        platform::linux_impl::LinuxPlatform linuxPlatform(file);
        const platform::Services previous = platform::services();
        platform::install(linuxPlatform.services());

        const platform::Services& installed = platform::services();
        ASSERT_NE(installed.clock, nullptr);
        ASSERT_NE(installed.dispatch, nullptr);
        ASSERT_NE(installed.defaults, nullptr);
        EXPECT_TRUE(installed.dispatch->isMainThread());
        const double before = installed.clock->mediaTime();
        installed.clock->sleep(platform::Seconds(0.002));
        EXPECT_GE(installed.clock->mediaTime() - before, 0.002);
        installed.defaults->setValue("didShowWelcome", true);

        // Put back while linuxPlatform still exists, so that the global set does not keep pointers
        // to its services after the block.
        platform::install(previous);
    }
    std::ifstream in(file);
    EXPECT_EQ(nlohmann::json::parse(in), nlohmann::json({{"didShowWelcome", true}}));
    fs::remove_all(root);
}

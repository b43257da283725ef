/*
 * Checks how a LinuxDesktop is opened: the two failures must give an empty result and a message
 * that tells what is wrong with the display settings, and on a private X desktop the opened object
 * must fill a set of platform services.
 */
#include "platform/linux/LinuxDesktop.h"

#include "tests/platform/DesktopTestSupport.h"

#include <gtest/gtest.h>

using namespace testing_support;
using platform::linux_impl::LinuxDesktop;

namespace {

TEST(LinuxDesktop, WithoutDisplayVariablesSaysSo) {
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    std::string problem;
    EXPECT_FALSE(LinuxDesktop::open(problem));
    EXPECT_EQ(problem, "no display: neither DISPLAY nor WAYLAND_DISPLAY is set");
}

TEST(LinuxDesktop, AnUnreachableDisplayIsNamed) {
    ::setenv("DISPLAY", ":4095", 1); // no server answers there
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("GDK_BACKEND", "x11", 1);
    std::string problem;
    EXPECT_FALSE(LinuxDesktop::open(problem));
    EXPECT_EQ(problem, "cannot open the display (DISPLAY=:4095)");
}

TEST(LinuxDesktop, FillsInTheRunningApplicationsServices) {
    PrivateDesktop desktop;
    std::string missing;
    // A program that is not installed comes back in missing and skips the test; any other start-up
    // trouble comes back as the result and fails it.
    const std::string problem = desktop.start(false, missing);
    if (!missing.empty())
        GTEST_SKIP() << missing;
    ASSERT_EQ(problem, "");
    std::string why;
    auto linuxDesktop = LinuxDesktop::open(why);
    ASSERT_TRUE(linuxDesktop) << why;
    EXPECT_FALSE(linuxDesktop->wayland());

    platform::Services set;
    linuxDesktop->addTo(set);
    // The set points at the very object that application() returns.
    EXPECT_EQ(set.application, &linuxDesktop->application());
    ASSERT_TRUE(set.panels && set.screens && set.pointer && set.sound);
    EXPECT_TRUE(set.panels->makePanel());
    EXPECT_EQ(set.screens->screens().size(), 1u);
    EXPECT_FALSE(set.pointer->global());
    // On X11 nothing is missing before the bus is known.
    EXPECT_TRUE(set.application->limitations().empty());
}

} // namespace

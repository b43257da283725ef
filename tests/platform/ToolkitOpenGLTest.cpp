// The panel's GL switch for GDK: set for GTK's start only, never over the user's own choice.
#include "platform/linux/ToolkitOpenGL.h"

#include "tests/support/ScopedVariable.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>

using namespace platform::linux_impl;

namespace {

// Copies the value, since a later setenv or unsetenv may invalidate getenv's pointer, and keeps an
// unset variable apart from an empty one.
std::optional<std::string> gdkGL() {
    const char* value = std::getenv("GDK_GL");
    return value ? std::optional<std::string>(value) : std::nullopt;
}

TEST(ToolkitOpenGL, OffWhileGtkStartsAndGoneAfterwards) {
    testing_support::ScopedVariable unset("GDK_GL", std::nullopt);
    switchToolkitOpenGLOff();
    ASSERT_TRUE(gdkGL());
    EXPECT_TRUE(gdkGL()->starts_with("disable"));
    forgetToolkitOpenGLSwitch();
    EXPECT_FALSE(gdkGL()) << "programs started from the panel would inherit it";
}

TEST(ToolkitOpenGL, TheUsersOwnSwitchStays) {
    // "disable" is the harder case: it begins like the value the switch itself sets, so forgetting
    // the switch cannot go by the value's start alone.
    for (const char* own : {"always", "disable"}) {
        SCOPED_TRACE(own);
        testing_support::ScopedVariable set("GDK_GL", std::string(own));
        switchToolkitOpenGLOff();
        // Checked before and after forgetting, as either call could disturb it.
        EXPECT_EQ(gdkGL(), own);
        forgetToolkitOpenGLSwitch();
        EXPECT_EQ(gdkGL(), own);
    }
}

} // namespace

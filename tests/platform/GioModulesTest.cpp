// The suites with a private bus run the same on every machine, whichever GIO modules it has.
#include "tests/support/PrivateSessionBus.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

namespace {

TEST(GioModules, PrivateBusProgramsUseOnlyTheLocalFileSystem) {
    ASSERT_TRUE(testing_support::gioKeptLocal());
    // With gvfs installed the default would be its daemon file system, run by threads of its own.
    EXPECT_STREQ(G_OBJECT_TYPE_NAME(g_vfs_get_default()), "GLocalVfs");
}

} // namespace

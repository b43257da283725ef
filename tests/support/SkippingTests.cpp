// A test program whose tests skip themselves, for the tests of the CI skip rule: run with CI=true
// and an allow-list of the test's choosing.
#include <gtest/gtest.h>

TEST(Skipping, WithAReason) {
    GTEST_SKIP() << "its peer is missing";
}

TEST(Skipping, InTheMiddle) {
    EXPECT_EQ(1 + 1, 2);
    GTEST_SKIP() << "nothing more to check here";
}

TEST(Passing, Always) {
    EXPECT_TRUE(true);
}

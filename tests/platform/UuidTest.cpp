/*
 * Checks that Uuid reads the hyphenated form in either case, compares by value and writes upper
 * case.
 */
#include "platform/posix/Uuid.h"

#include <gtest/gtest.h>

namespace {

using platform::posix::Uuid;

TEST(Uuid, ReadsEitherCaseComparesByValueAndWritesUpperCase) {
    auto upper = Uuid::parse("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
    auto lower = Uuid::parse("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
    ASSERT_TRUE(upper);
    ASSERT_TRUE(lower);
    EXPECT_EQ(*upper, *lower);
    EXPECT_EQ(lower->string(), "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
    // In order: empty, no hyphens, braces, a letter past f, and an underscore for a hyphen.
    for (const char* bad :
         {"", "0a1b2c3d4e5f4a6b8c7d9e0f1a2b3c4d", "{0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d}",
          "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4g", "0a1b2c3d-4e5f-4a6b-8c7d_9e0f1a2b3c4d"})
        EXPECT_FALSE(Uuid::parse(bad)) << bad;
    EXPECT_NE(Uuid::random(), Uuid::random());
}

} // namespace

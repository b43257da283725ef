// The main of every test program: GoogleTest and GoogleMock as usual, and under CI=true the rule
// that a test skips only when the allow-list gives a reason for it.
#include "tests/support/AllowedSkips.h"
#include "tests/support/UnlistedSkipsFail.h"

#include <cstdio>
#include <cstdlib>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>

namespace {

bool inContinuousIntegration() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

// The repository's list; a test of this rule points the programs at a list of its own.
std::string allowListPath() {
    const char* path = std::getenv("NOCTAVEL_ALLOWED_SKIPS");
    return path && *path ? path : NOCTAVEL_ALLOWED_SKIPS;
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleMock(&argc, argv);
    if (inContinuousIntegration()) {
        const std::string path = allowListPath();
        auto allowed = testing_support::AllowedSkips::read(path);
        if (allowed.problem()) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), allowed.problem()->c_str());
            return 1;
        }
        ::testing::UnitTest::GetInstance()->listeners().Append(
            new testing_support::UnlistedSkipsFail(std::move(allowed), path));
    }
    return RUN_ALL_TESTS();
}

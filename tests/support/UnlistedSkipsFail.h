#pragma once

#include "tests/support/AllowedSkips.h"

#include <gtest/gtest.h>
#include <string>

namespace testing_support {

// Turns a skipped test into a failed one unless the allow-list names it: in CI every peer a test
// needs is installed, so a skip there hides a broken setup rather than a missing program.
class UnlistedSkipsFail final : public ::testing::EmptyTestEventListener {
public:
    UnlistedSkipsFail(AllowedSkips allowed, std::string listPath)
        : allowed_(std::move(allowed)), listPath_(std::move(listPath)) {}

    // Called before the printer reports the test, so the failure is what it reports.
    void OnTestEnd(const ::testing::TestInfo& test) override;

private:
    AllowedSkips allowed_;
    std::string listPath_;
};

} // namespace testing_support

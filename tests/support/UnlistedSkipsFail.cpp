/*
 * Looks up each skipped test in the allow-list by its full name and, when it has no entry, records
 * a failure that quotes the skip's own message.
 */
#include "tests/support/UnlistedSkipsFail.h"

namespace testing_support {

namespace {

// The message of the first skipped part, or an empty string when there is none.
std::string skipReason(const ::testing::TestResult& result) {
    for (int index = 0; index < result.total_part_count(); ++index) {
        const auto& part = result.GetTestPartResult(index);
        if (part.skipped())
            return part.message();
    }
    return {};
}

} // namespace

void UnlistedSkipsFail::OnTestEnd(const ::testing::TestInfo& test) {
    const auto* result = test.result();
    // Skipped() is false for a test that also failed, so that one passes through unchanged.
    if (!result || !result->Skipped())
        return;
    // The key looks like Skipping.WithAReason.
    const std::string name = std::string(test.test_suite_name()) + "." + test.name();
    if (allowed_.reasonFor(name))
        return;
    ADD_FAILURE() << name << " skipped (" << skipReason(*result) << ") and " << listPath_
                  << " does not list it: under CI=true a test may skip only with an entry there "
                     "that gives the reason";
}

} // namespace testing_support

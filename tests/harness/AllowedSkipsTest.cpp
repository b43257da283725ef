/*
 * Checks the list of tests that may skip in CI, at two levels. The first tests parse list text
 * directly and look at its entries, reasons and problems. The last one runs a separate test
 * program with its own environment and list, because what matters there is the exit status and
 * printed output of a whole run.
 */
#include "tests/support/AllowedSkips.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

namespace {

using testing_support::AllowedSkips;

struct ListCase {
    const char* text;
    const char* testName;
    const char* reason; // nullptr: not allowed to skip
};

TEST(AllowedSkips, EntriesNameTestsWithWildcardsAndGiveTheirReason) {
    // The name runs to the first space or tab, and the rest, less a trailing # comment, is the
    // reason. A pattern has to match the whole test name, so "Suite.Test" covers neither
    // "Suite.TestMore" nor "OtherSuite.Test".
    const ListCase cases[] = {
        {"Suite.Test  the peer is not in CI\n", "Suite.Test", "the peer is not in CI"},
        {"Suite.Test\tthe peer is not in CI  # packaged later\n", "Suite.Test",
         "the peer is not in CI"},
        {"Suite.*  whole suite\n", "Suite.Other", "whole suite"},
        {"Prefix/Suite.Test/? one parameter\n", "Prefix/Suite.Test/1", "one parameter"},
        {"# Suite.Test commented out\n\n   \n", "Suite.Test", nullptr},
        {"Suite.Test reason\n", "Suite.TestMore", nullptr},
        {"Suite.Test reason\n", "OtherSuite.Test", nullptr},
        {"", "Suite.Test", nullptr},
    };
    for (const auto& c : cases) {
        const auto list = AllowedSkips::parse(c.text);
        // Comment lines, blank lines and an empty list are all well formed; they just allow
        // nothing.
        EXPECT_FALSE(list.problem()) << c.text;
        const auto reason = list.reasonFor(c.testName);
        if (c.reason)
            EXPECT_EQ(reason, std::optional<std::string>(c.reason)) << c.text;
        else
            EXPECT_FALSE(reason) << c.text << " allows " << c.testName;
    }
}

TEST(AllowedSkips, AnEntryWithoutAReasonIsAProblem) {
    const auto list = AllowedSkips::parse("A.B because\n\nSuite.Test   # no reason\n");
    ASSERT_TRUE(list.problem());
    EXPECT_EQ(*list.problem(), "line 3 names no reason: Suite.Test");
}

TEST(AllowedSkips, TheRepositorysListIsWellFormed) {
    const auto list = AllowedSkips::read(NOCTAVEL_SOURCE_DIR "/tests/allowed-skips.txt");
    // The message is evaluated only when the expectation fails, so the problem is dereferenced
    // only when there is one.
    EXPECT_FALSE(list.problem()) << *list.problem();
    for (const auto& entry : list.entries())
        EXPECT_GE(entry.reason.size(), 10u) << entry.pattern << " needs a reason that says why";
}

// A test program whose tests skip ("Skipping.WithAReason", "Skipping.InTheMiddle") beside one
// that passes, run with CI set as the case says and an allow-list of its own.
struct RunCase {
    // The child's CI variable; both "" and "false" count as being outside CI.
    const char* ci;
    const char* allowList;
    int exitStatus;
    std::vector<std::string> outputHas;
    // A bare "FAILED" rules out the line of a single test as well as the closing summary.
    std::vector<std::string> outputLacks;
};

TEST(UnlistedSkipsFail, UnderCISkipsFailUnlessTheListGivesTheirReason) {
    const RunCase cases[] = {
        // Outside CI a skip is a skip, listed or not.
        {"", "", 0, {"[  SKIPPED ] Skipping.WithAReason", "[  SKIPPED ] Skipping.InTheMiddle"}, {}},
        {"false", "", 0, {"[  SKIPPED ] Skipping.WithAReason"}, {"FAILED"}},
        // In CI an unlisted skip fails, saying why it skipped and where to list it.
        {"true",
         "",
         1,
         {"[  FAILED  ] Skipping.WithAReason", "[  FAILED  ] Skipping.InTheMiddle",
          "Skipping.WithAReason skipped (its peer is missing) and ", "[       OK ] Passing.Always"},
         {"[  SKIPPED ]"}},
        {"true",
         "Skipping.WithAReason   the peer is never installed in CI\n",
         1,
         {"[  SKIPPED ] Skipping.WithAReason", "[  FAILED  ] Skipping.InTheMiddle"},
         {"[  FAILED  ] Skipping.WithAReason"}},
        {"true",
         "Skipping.*   the whole suite may skip\n",
         0,
         {"[  SKIPPED ] Skipping.InTheMiddle"},
         {"FAILED"}},
        // A list that gives no reason is refused before any test runs.
        {"true", "Skipping.*\n", 1, {"names no reason"}, {"Passing.Always"}},
    };
    for (const auto& c : cases) {
        // A fresh directory for each case keeps one case's list and output from the next. It is
        // declared before the child, so it is destroyed after it.
        testing_support::TemporaryDirectory directory;
        const auto list = directory.write("allowed-skips.txt", c.allowList);
        const auto output = directory.path() / "output";
        testing_support::ChildProcess program(
            testing_support::withOutputTo({NOCTAVEL_SKIPPING_TESTS}, output),
            {{"CI", c.ci}, {"NOCTAVEL_ALLOWED_SKIPS", list.string()}});
        // The wait has to come before the output is read, since the file is complete only once the
        // child has exited.
        EXPECT_EQ(testing_support::waitForExit(program.pid(), 30), c.exitStatus)
            << "CI=" << c.ci << " with " << c.allowList;
        const auto text = testing_support::readFile(output);
        for (const auto& expected : c.outputHas)
            EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
        for (const auto& unexpected : c.outputLacks)
            EXPECT_EQ(text.find(unexpected), std::string::npos) << unexpected << " in\n" << text;
    }
}

} // namespace

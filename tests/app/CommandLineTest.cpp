/*
 * Checks, as one table, which launch mode chooseMode picks from the program's arguments. Help wins
 * over everything, then bridge registration, then the media check; otherwise the application runs
 * with whatever switches were recognised. The order of the switches does not change this ranking.
 */
#include "app/CommandLine.h"

#include <gtest/gtest.h>

namespace {

// One row of the table. The name becomes part of the test's name, so it must be unique and use
// only letters, digits and underscores.
struct ModeCase {
    const char* name;
    std::vector<std::string> arguments;
    LaunchMode expected;
};

// Needs no state of its own; it only ties the rows to the test below.
class CommandLineModes : public testing::TestWithParam<ModeCase> {};

// Runs once per row. Comparing the whole LaunchMode checks both the kind of mode and the values it
// carries, such as the bridge directory.
TEST_P(CommandLineModes, ChoosesTheModeTheSwitchesAskFor) {
    EXPECT_EQ(chooseMode(GetParam().arguments), GetParam().expected);
}

// Stands in the place of argument zero, as a real argument list has the program's path first.
const std::string exe = "/opt/Noctavel/Contents/Linux/noctavel";

// The registration switch takes whatever follows it as the directory, even another switch, and
// carries nullopt when it comes last. Help is the exception: "--help" in that position still asks
// for the usage text. Switches must match in full and in letter case, so "--check-media=yes" is
// ignored like any unknown argument.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineModes,
    testing::Values(ModeCase{"NoArguments", {exe}, ApplicationRun{false, false, false}},
                    ModeCase{"AllApplicationSwitches",
                             {exe, "--start-at-login", "--expanded", "--diagnostics"},
                             ApplicationRun{true, true, true}},
                    ModeCase{"CheckMedia", {exe, "--check-media"}, MediaCheck{}},
                    ModeCase{"DiagnosticsWithCheckMediaIsStillTheCheck",
                             {exe, "--diagnostics", "--check-media"},
                             MediaCheck{}},
                    ModeCase{"RegistrationWinsOverCheck",
                             {exe, "--check-media", "--register-chrome-bridge"},
                             BridgeRegistration{std::nullopt}},
                    ModeCase{"RegistrationTakesTheNextArgument",
                             {exe, "--register-chrome-bridge", "/tmp/chrome", "--check-media"},
                             BridgeRegistration{"/tmp/chrome"}},
                    ModeCase{"RegistrationTakesEvenASwitchAsDirectory",
                             {exe, "--register-chrome-bridge", "--check-media"},
                             BridgeRegistration{"--check-media"}},
                    ModeCase{
                        "FirstRegistrationSwitchCounts",
                        {exe, "--register-chrome-bridge", "a", "--register-chrome-bridge", "b"},
                        BridgeRegistration{"a"}},
                    ModeCase{"ArgumentZeroIsScannedToo", {"--check-media"}, MediaCheck{}},
                    ModeCase{"OtherLetterCaseIsIgnored",
                             {exe, "--Check-Media", "--DIAGNOSTICS"},
                             ApplicationRun{false, false, false}},
                    ModeCase{"AttachedValueIsIgnored",
                             {exe, "--check-media=yes", "--expanded=1"},
                             ApplicationRun{false, false, false}},
                    ModeCase{"UnknownArgumentsAreIgnored",
                             {exe, "hello", "-x", "--expanded"},
                             ApplicationRun{false, true, false}},
                    // Help wins over every mode: nothing starts, no running panel hears of it.
                    ModeCase{"Help", {exe, "--help"}, UsageRequest{}},
                    ModeCase{"ShortHelpWithOtherSwitches",
                             {exe, "--check-media", "-h", "--register-chrome-bridge"},
                             UsageRequest{}},
                    ModeCase{"HelpAsTheBridgeDirectoryIsStillHelp",
                             {exe, "--register-chrome-bridge", "--help"},
                             UsageRequest{}}),
    [](const testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

} // namespace

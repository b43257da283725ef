/*
 * Reads a list of test-name patterns with reasons and answers whether a given test may skip
 * itself. File text goes through the parser, which stops at the first entry without a reason, so a
 * caller checks for a problem before relying on the entries.
 */
#include "tests/support/AllowedSkips.h"

#include <fnmatch.h>
#include <fstream>
#include <sstream>

namespace testing_support {

namespace {

constexpr const char* blanks = " \t";

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

} // namespace

AllowedSkips AllowedSkips::parse(const std::string& text) {
    AllowedSkips list;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        line = trimmed(line.substr(0, line.find('#')));
        if (line.empty())
            continue;
        // The first blank ends the pattern and the rest is the reason: "A.b  no gvfs" gives "A.b"
        // and "no gvfs".
        const auto end = line.find_first_of(blanks);
        const std::string reason = end == std::string::npos ? "" : trimmed(line.substr(end));
        if (reason.empty()) {
            list.problem_ = "line " + std::to_string(number) + " names no reason: " + line;
            return list;
        }
        list.entries_.push_back({line.substr(0, end), reason});
    }
    return list;
}

AllowedSkips AllowedSkips::read(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return parse(text.str());
}

std::optional<std::string> AllowedSkips::reasonFor(const std::string& testName) const {
    // The first matching entry wins. With no flags, `*` also matches the slashes in parameterized
    // test names.
    for (const auto& entry : entries_)
        if (::fnmatch(entry.pattern.c_str(), testName.c_str(), 0) == 0)
            return entry.reason;
    return std::nullopt;
}

} // namespace testing_support

#pragma once

#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// The tests that may skip themselves in CI, each with the reason it may: one entry a line, the
// full test name (wildcards `*` and `?` allowed), then the reason. `#` starts a comment.
//
//   FileSystems/GtkApplicationHostURLTest.*/1   gvfs is not among the packages CI installs
class AllowedSkips {
public:
    struct Entry {
        std::string pattern;
        std::string reason;
    };

    // The entries of the text, or the first problem: a line that names no reason.
    static AllowedSkips parse(const std::string& text);
    // Read from the file; a missing file lists nothing.
    static AllowedSkips read(const std::string& path);

    const std::vector<Entry>& entries() const { return entries_; }
    const std::optional<std::string>& problem() const { return problem_; }
    // The reason given for the test, when an entry names it.
    std::optional<std::string> reasonFor(const std::string& testName) const;

private:
    std::vector<Entry> entries_;
    std::optional<std::string> problem_;
};

} // namespace testing_support

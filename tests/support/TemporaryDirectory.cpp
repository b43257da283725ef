/*
 * Makes a uniquely named folder, writes files into it on request and deletes the tree at the end.
 * An empty path_ means the folder could not be made.
 */
#include "tests/support/TemporaryDirectory.h"

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

namespace testing_support {

TemporaryDirectory::TemporaryDirectory() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "noctavel-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
    if (::mkdtemp(pattern.data()))
        path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
    if (path_.empty())
        return;
    // The error code keeps these calls from throwing file system errors out of the destructor.
    // Each chmod comes before increment descends into that folder.
    std::error_code ignored;
    // Tests may leave read-only folders behind; open them up so everything can go.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            ::chmod(it->path().c_str(), 0700);
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TemporaryDirectory::write(const std::filesystem::path& relative,
                                                const std::string& text, bool executable) const {
    const auto file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream closes with the statement, so the text is written out before the
    // permissions change.
    std::ofstream(file, std::ios::binary) << text;
    if (executable)
        std::filesystem::permissions(file, std::filesystem::perms::owner_all);
    return file;
}

} // namespace testing_support

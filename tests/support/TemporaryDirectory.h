#pragma once

#include <filesystem>
#include <string>

namespace testing_support {

// A fresh private folder (mode 0700) under the system's temporary folder, removed with everything
// in it, read-only folders a test left behind included.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The path of a file directly in the folder.
    std::string file(const std::string& name) const { return (path_ / name).string(); }

    // Writes the file below the folder, making its folders; its full path.
    std::filesystem::path write(const std::filesystem::path& relative, const std::string& text,
                                bool executable = false) const;

private:
    std::filesystem::path path_;
};

} // namespace testing_support

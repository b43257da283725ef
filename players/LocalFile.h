#pragma once

#include <optional>
#include <string>

// Local media files that players report, as the file URLs media items carry.
namespace LocalFile {

// The file URL of an absolute path the user can read; absent for relative paths, network
// addresses and files that cannot be read.
std::optional<std::string> readableFileURL(const std::string& path);

// The path a "file:" URL names (percent-decoded); an absolute path is accepted as it is.
// Absent for anything else.
std::optional<std::string> pathFromURL(const std::string& url);

// The last component of a path ("/music/a.flac" → "a.flac").
std::string lastPathComponent(const std::string& path);

} // namespace LocalFile

/*
 * Converts between paths and file URLs; only readableFileURL() looks at the disk, the others work
 * on the text alone.
 */
#include "players/LocalFile.h"

#include "platform/posix/FileURL.h"

#include <unistd.h>
#include <uriparser/Uri.h>
#include <vector>

namespace LocalFile {

std::optional<std::string> readableFileURL(const std::string& path) {
    // A NUL inside the path would cut it short at c_str(), and a different file would be tested.
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos)
        return std::nullopt;
    if (access(path.c_str(), R_OK) != 0)
        return std::nullopt;
    // Every byte may need escaping ("%XX"), plus the "file://" prefix and the terminator.
    std::vector<char> url(path.size() * 3 + 8);
    if (uriUnixFilenameToUriStringA(path.c_str(), url.data()) != URI_SUCCESS)
        return std::nullopt;
    return std::string(url.data());
}

std::optional<std::string> pathFromURL(const std::string& url) {
    if (!url.empty() && url.front() == '/')
        return url;
    return platform::posix::pathOfFileURL(url);
}

// Trailing slashes are dropped first: "/music/a/" gives "a", "/" stays "/", and a name without a
// slash comes back whole.
std::string lastPathComponent(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    auto slash = trimmed.rfind('/');
    return slash == std::string::npos || trimmed.size() == 1 ? trimmed : trimmed.substr(slash + 1);
}

} // namespace LocalFile

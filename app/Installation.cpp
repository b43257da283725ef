/*
 * Finds the running bundle and decides whether it lies under a given set of directories. The test
 * compares path text, so both sides first go through resolved(), which makes a bundle reached
 * through a symbolic link match its real location.
 */
#include "app/Installation.h"

#include "bridge/AppBundle.h"
#include "platform/posix/UserFolders.h"

#include <string>

namespace Installation {

namespace {

// The path with every symbolic link resolved, as far as it exists.
std::string resolved(const std::filesystem::path& path) {
    std::error_code error;
    auto real = std::filesystem::weakly_canonical(path, error);
    // On failure the path is only tidied as text, so links in it stay unresolved.
    return error ? path.lexically_normal().string() : real.string();
}

} // namespace

std::filesystem::path mainBundle() {
    const auto bundle = AppBundle::main();
    return bundle ? bundle->url() : std::filesystem::path();
}

std::vector<std::filesystem::path> applicationDirectories() {
    std::vector<std::filesystem::path> directories;
    directories.push_back(platform::posix::UserFolders::home() / ".local" / "lib");
    for (const char* system : {"/opt", "/usr/local/lib", "/usr/lib"})
        directories.emplace_back(system);
    return directories;
}

bool isInside(const std::filesystem::path& bundle,
              const std::vector<std::filesystem::path>& directories) {
    if (bundle.empty())
        return false;
    const std::string bundlePath = resolved(bundle);
    for (const auto& directory : directories) {
        std::string prefix = resolved(directory);
        // The closing slash keeps the match on whole path components: "/opt/" matches "/opt/app"
        // but not "/optional/app". The directory itself does not count as inside.
        if (!prefix.ends_with('/'))
            prefix += '/';
        if (bundlePath.starts_with(prefix))
            return true;
    }
    return false;
}

} // namespace Installation

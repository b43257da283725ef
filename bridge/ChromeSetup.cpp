#include "bridge/ChromeSetup.h"

#include "bridge/ChromeWire.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ChromeSetup {

namespace {

constexpr const char* hostsFolder = "NativeMessagingHosts";
constexpr const char* description = "Noctavel\u2019s YouTube playback bridge";

std::filesystem::path homeDirectory() {
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir)
        return found->pw_dir;
    return "/";
}

// Chrome's rule for its configuration home: $CHROME_CONFIG_HOME, else $XDG_CONFIG_HOME, else
// ~/.config (relative settings are ignored, as the XDG rules say).
std::filesystem::path configHome() {
    for (const char* variable : {"CHROME_CONFIG_HOME", "XDG_CONFIG_HOME"}) {
        if (const char* value = std::getenv(variable); value && value[0] == '/')
            return value;
    }
    return homeDirectory() / ".config";
}

std::string quoted(const std::filesystem::path& path) {
    return "\u201C" + path.string() + "\u201D";
}

Error failure(const std::string& what, const std::filesystem::path& path, int code) {
    return Error{what + " " + quoted(path) + ": " + std::strerror(code)};
}

bool isExecutableFile(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// Writes the bytes to a fresh temporary file beside the target (created exclusively, so no
// planted link is followed), flushes it to disk and renames it over the target: readers see
// the old manifest or the new one, never a part.
std::optional<Error> writeAtomically(const std::filesystem::path& target,
                                     const std::string& bytes) {
    std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX"));
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return failure("Could not save the manifest in", target.parent_path(), errno);
    auto abandon = [&](int code) {
        ::close(fd);
        ::unlink(name.data());
        return failure("Could not write the manifest", target, code);
    };
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return abandon(count < 0 ? errno : EIO);
        written += static_cast<std::size_t>(count);
    }
    if (::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0)
        return abandon(errno);
    if (::close(fd) != 0) {
        int code = errno;
        ::unlink(name.data());
        return failure("Could not write the manifest", target, code);
    }
    if (::rename(name.data(), target.c_str()) != 0) {
        int code = errno;
        ::unlink(name.data());
        return failure("Could not write the manifest", target, code);
    }
    return std::nullopt;
}

std::optional<Error> registerInto(const std::filesystem::path& base, const AppBundle& bundle) {
    auto hosts = base / hostsFolder;
    auto helper = bundle.helperPath();
    if (!isExecutableFile(helper))
        return Error{"The file couldn\u2019t be opened because it doesn\u2019t exist."};

    // The default map keeps keys sorted, so the dump is in key order.
    nlohmann::json manifest = {{"name", std::string(ChromeWire::host)},
                               {"description", description},
                               {"path", helper.lexically_normal().string()},
                               {"type", "stdio"},
                               {"allowed_origins", {ChromeWire::extensionOrigin(bundle)}}};
    std::string bytes;
    try {
        bytes = manifest.dump(2) + "\n";
    } catch (const nlohmann::json::exception& error) {
        return Error{std::string("The manifest could not be encoded: ") + error.what()};
    }

    std::error_code error;
    std::filesystem::create_directories(hosts, error);
    if (error)
        return failure("Could not create the folder", hosts, error.value());
    return writeAtomically(hosts / (std::string(ChromeWire::host) + ".json"), bytes);
}

} // namespace

std::filesystem::path defaultDirectory() {
    return configHome() / "google-chrome";
}

std::filesystem::path chromiumDirectory() {
    return configHome() / "chromium";
}

std::optional<Error> registerHost(const std::optional<std::filesystem::path>& directory) {
    auto bundle = AppBundle::main();
    if (!bundle)
        return Error{"The application bundle could not be found."};
    return registerHost(directory, *bundle);
}

std::optional<Error> registerHost(const std::optional<std::filesystem::path>& directory,
                                  const AppBundle& bundle) {
    if (directory)
        return registerInto(*directory, bundle);
    auto chrome = registerInto(defaultDirectory(), bundle);
    // Chromium reads its own data directory; a user who has one gets the host there too.
    std::error_code error;
    if (!std::filesystem::is_directory(chromiumDirectory(), error))
        return chrome;
    auto chromium = registerInto(chromiumDirectory(), bundle);
    return chrome ? chrome : chromium;
}

} // namespace ChromeSetup

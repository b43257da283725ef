/*
 * Builds the manifest that tells the browser which helper program to start and which extension
 * origin may talk to it, and writes it below a browser's data directory. Both registerHost()
 * overloads end in registerInto(), which checks the helper, encodes the JSON, creates the folder
 * and replaces the file in that order, so a missing helper or an encoding failure leaves the disk
 * untouched. Failures come back as a filled optional with text for the user; an empty one means
 * success.
 */
#include "bridge/ChromeSetup.h"

#include "bridge/ChromeWire.h"
#include "platform/posix/AtomicFile.h"
#include "platform/posix/UserFolders.h"

#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

namespace ChromeSetup {

namespace {

constexpr const char* hostsFolder = "NativeMessagingHosts";
constexpr const char* description = "Noctavel\u2019s YouTube playback bridge";

// Chrome's rule for its configuration home: $CHROME_CONFIG_HOME, else $XDG_CONFIG_HOME, else
// ~/.config (relative settings are ignored, as the XDG rules say).
std::filesystem::path configHome() {
    // An empty value falls through like an unset one, because its first character is the
    // terminator and not a slash.
    if (const char* chrome = std::getenv("CHROME_CONFIG_HOME"); chrome && chrome[0] == '/')
        return chrome;
    return platform::posix::UserFolders::base("XDG_CONFIG_HOME", ".config");
}

std::string quoted(const std::filesystem::path& path) {
    return "\u201C" + path.string() + "\u201D";
}

// The code must be an errno number, as strerror() expects; the std::error_code value that
// registerInto() passes after creating folders is one on POSIX.
Error failure(const std::string& what, const std::filesystem::path& path, int code) {
    return Error{what + " " + quoted(path) + ": " + std::strerror(code)};
}

bool isExecutableFile(const std::filesystem::path& path) {
    struct stat info {};
    // Directories usually carry execute bits too, so access() alone would accept them. stat()
    // follows symbolic links, so a link to an executable file passes.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// Readers see the old manifest or the new one, never a part. The temporary file is created
// exclusively, so no planted link is followed.
std::optional<Error> writeAtomically(const std::filesystem::path& target,
                                     const std::string& bytes) {
    using platform::posix::AtomicFile;
    // The prefix keeps the temporary file hidden and in the target's own folder, for example
    // ".local.noctavel.youtube.json." beside "local.noctavel.youtube.json".
    const auto temporary = target.parent_path() / ("." + target.filename().string() + ".");
    const auto problem =
        AtomicFile::replace(target, bytes, {.temporaryPrefix = temporary.string(), .mode = 0644});
    if (!problem)
        return std::nullopt;
    if (problem->step == AtomicFile::Failure::Step::create)
        return failure("Could not save the manifest in", target.parent_path(), problem->error);
    return failure("Could not write the manifest", target, problem->error);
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
    // dump() throws on strings that are not UTF-8, and a POSIX path may hold such bytes.
    try {
        bytes = manifest.dump(2) + "\n";
    } catch (const nlohmann::json::exception& error) {
        return Error{std::string("The manifest could not be encoded: ") + error.what()};
    }

    std::error_code error;
    // Folders that already exist are no error here, so registering again simply replaces the
    // manifest.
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
    // With the error_code overload a failed lookup gives false instead of throwing, so an
    // unreadable Chromium directory is treated as absent.
    if (!std::filesystem::is_directory(chromiumDirectory(), error))
        return chrome;
    auto chromium = registerInto(chromiumDirectory(), bundle);
    // Chromium is attempted even when Chrome failed; if both fail, Chrome's error is the one
    // reported.
    return chrome ? chrome : chromium;
}

} // namespace ChromeSetup

#pragma once

#include "bridge/AppBundle.h"

#include <filesystem>
#include <optional>
#include <string>

// Registers the native-messaging host with the browser by writing its manifest.
namespace ChromeSetup {

// Why a registration failed, in words for the user.
struct Error {
    std::string description;
};

// Google Chrome's data directory: $CHROME_CONFIG_HOME, else $XDG_CONFIG_HOME or ~/.config,
// followed by "google-chrome".
std::filesystem::path defaultDirectory();
// Chromium's, found the same way with "chromium".
std::filesystem::path chromiumDirectory();

// Writes <directory>/NativeMessagingHosts/local.noctavel.youtube.json for the host inside the
// bundle (the main bundle when none is given). Without a directory it writes into
// defaultDirectory(), and into chromiumDirectory() as well when that exists. Nothing on
// success; else the first failure.
std::optional<Error> registerHost(const std::optional<std::filesystem::path>& directory);
std::optional<Error> registerHost(const std::optional<std::filesystem::path>& directory,
                                  const AppBundle& bundle);

} // namespace ChromeSetup

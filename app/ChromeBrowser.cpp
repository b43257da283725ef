/*
 * Picks the browser to set the extension up in by asking the launcher for Chrome first and
 * Chromium second, and builds the extension's store address. Without a launcher no browser is
 * reported.
 */
#include "app/ChromeBrowser.h"

#include "bridge/ChromeSetup.h"
#include "model/PlayerBundles.h"
#include "platform/Services.h"

#include <algorithm>
#include <cctype>

std::optional<ChromeBrowser> ChromeBrowser::installed() {
    auto* launcher = platform::services().launcher;
    if (!launcher)
        return std::nullopt;
    const std::string chrome(PlayerBundles::chrome);
    if (launcher->applicationLocation(chrome))
        return ChromeBrowser{chrome, ChromeSetup::defaultDirectory()};
    if (launcher->applicationLocation(chromiumBundle))
        return ChromeBrowser{chromiumBundle, ChromeSetup::chromiumDirectory()};
    return std::nullopt;
}

std::optional<std::string> ChromeBrowser::storePage(const std::string& extensionIdentifier) {
    // The identifier is appended unescaped, so only letters and digits pass: "abc1" does, "a/b"
    // does not. The empty check is needed because all_of is true for an empty string.
    const bool pathSafe = !extensionIdentifier.empty() &&
                          std::all_of(extensionIdentifier.begin(), extensionIdentifier.end(),
                                      [](unsigned char c) { return std::isalnum(c) != 0; });
    if (!pathSafe)
        return std::nullopt;
    return storeDetailAddress + extensionIdentifier;
}

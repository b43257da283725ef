/*
 * Builds the two sets of bundle identifiers, each once on its first call, and returns references
 * to them instead of copies. The player set copies in the browser set, so a browser added there
 * counts as a player too.
 */
#include "model/PlayerBundles.h"

namespace PlayerBundles {

const std::set<std::string, std::less<>>& browsers() {
    static const std::set<std::string, std::less<>> bundles{
        "com.apple.Safari",           "com.apple.SafariTechnologyPreview",
        std::string(chrome),          "com.google.Chrome.beta",
        "org.chromium.Chromium",      "org.mozilla.firefox",
        "com.microsoft.edgemac",      "com.brave.Browser",
        "company.thebrowser.Browser", "com.vivaldi.Vivaldi",
        "com.operasoftware.Opera",    "com.kagi.kagimacOS",
        "app.zen-browser.zen"};
    return bundles;
}

const std::set<std::string, std::less<>>& players() {
    static const std::set<std::string, std::less<>> bundles = [] {
        // std::string does not convert implicitly from string_view, hence the explicit
        // construction.
        std::set<std::string, std::less<>> all{std::string(music), std::string(spotify),
                                               std::string(vlc), std::string(iina), "com.apple.TV"};
        all.insert(browsers().begin(), browsers().end());
        return all;
    }();
    return bundles;
}

} // namespace PlayerBundles

/*
 * Builds two fixed sets of bundle identifiers, each on first use and then shared by reference for
 * the life of the program.
 */
#include "media/AudioStatus.h"

namespace AudioStatus {

const std::set<std::string, std::less<>>& browserBundles() {
    static const std::set<std::string, std::less<>> bundles{
        "com.apple.Safari",           "com.apple.SafariTechnologyPreview",
        "com.google.Chrome",          "com.google.Chrome.beta",
        "org.chromium.Chromium",      "org.mozilla.firefox",
        "com.microsoft.edgemac",      "com.brave.Browser",
        "company.thebrowser.Browser", "com.vivaldi.Vivaldi",
        "com.operasoftware.Opera",    "com.kagi.kagimacOS",
        "app.zen-browser.zen"};
    return bundles;
}

const std::set<std::string, std::less<>>& playerBundles() {
    // The lambda fills the set once and lets it be const afterwards.
    static const std::set<std::string, std::less<>> bundles = [] {
        std::set<std::string, std::less<>> all{"com.apple.Music", "com.spotify.client",
                                               "org.videolan.vlc", "com.colliderli.iina",
                                               "com.apple.TV"};
        // Takes in every browser, so a bundle added to browserBundles() counts as a player without
        // a second edit here.
        all.insert(browserBundles().begin(), browserBundles().end());
        return all;
    }();
    return bundles;
}

} // namespace AudioStatus

#pragma once

#include <filesystem>
#include <optional>
#include <string>

// The browser the YouTube extension is set up in: Google Chrome, else Chromium, with the data
// directory where its native-messaging hosts are registered.
struct ChromeBrowser {
    static constexpr const char* chromiumBundle = "org.chromium.Chromium";
    // The Chrome Web Store's detail pages: this address followed by the extension's identifier.
    static constexpr const char* storeDetailAddress = "https://chromewebstore.google.com/detail/";

    std::string bundleIdentifier;
    std::filesystem::path dataDirectory;

    // The installed browser, as the platform's launcher finds it; nothing without either.
    static std::optional<ChromeBrowser> installed();
    // The store's page of the extension; nothing when the identifier cannot form an address.
    static std::optional<std::string> storePage(const std::string& extensionIdentifier);
};

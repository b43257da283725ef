#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform::linux_impl {

// How the desktop knows an application.
struct ApplicationIdentity {
    std::string bundleIdentifier;
    std::string name;
    std::string desktopId; // "vlc.desktop"; empty without a desktop entry
};

// Maps executables and desktop entries to the identities the players are known by: a fixed
// table for the players and browsers ("spotify" → "com.spotify.client"), then the installed
// desktop entries (their id, as it is). A program in neither is no application.
class ApplicationCatalogue {
public:
    // Without desktop entries only the fixed table is known (cheaper for a one-shot read that
    // cares only about players and browsers).
    explicit ApplicationCatalogue(bool useDesktopEntries = true);

    // Absent when neither name belongs to an application.
    std::optional<ApplicationIdentity> identify(std::string_view executable,
                                                std::string_view command);
    // The installed application with the bundle identifier (its desktop entry in desktopId);
    // absent when no desktop entry gives it.
    std::optional<ApplicationIdentity> application(std::string_view bundleIdentifier);
    // The fixed table alone, without desktop entries.
    static std::optional<ApplicationIdentity> known(std::string_view name);
    // The executables, desktop-entry ids and Flatpak ids the fixed table knows for a bundle
    // identifier, in the table's order; empty for one it does not know.
    static std::vector<std::string> namesOf(std::string_view bundleIdentifier);

private:
    void loadDesktopEntries();
    std::optional<ApplicationIdentity> withDesktopDetails(ApplicationIdentity identity);

    bool useDesktopEntries_;
    std::once_flag loaded_;
    // Read-only once loaded.
    std::unordered_map<std::string, ApplicationIdentity> byExecutable_;
    std::unordered_map<std::string, ApplicationIdentity> byBundle_;
};

} // namespace platform::linux_impl

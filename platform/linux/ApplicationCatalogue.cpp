/*
 * Resolves program names to application identities from two sources, a built-in table and the
 * installed desktop entries read through GIO. The first identify() or application() call loads the
 * entries into two maps, one by executable and one by bundle identifier; later calls only read
 * them, so lookups take no lock. The table decides the bundle identifier of a name it knows, and a
 * desktop entry with that identifier then supplies the display name and desktop id.
 */
#include "platform/linux/ApplicationCatalogue.h"

#include <array>
#include <gio/gdesktopappinfo.h>
#include <memory>

namespace platform::linux_impl {

namespace {

struct Known {
    std::string_view name; // executable, desktop-entry id or Flatpak id
    std::string_view bundle;
    std::string_view title;
};

// Many names may lead to one bundle identifier, which known() follows forwards and namesOf()
// backwards. Matching is exact and case-sensitive, so each spelling needs its own row.
constexpr std::array knownApplications{
    Known{"spotify", "com.spotify.client", "Spotify"},
    Known{"com.spotify.Client", "com.spotify.client", "Spotify"},
    Known{"vlc", "org.videolan.vlc", "VLC media player"},
    Known{"org.videolan.VLC", "org.videolan.vlc", "VLC media player"},
    Known{"mpv", "com.colliderli.iina", "mpv"},
    Known{"io.mpv.Mpv", "com.colliderli.iina", "mpv"},
    Known{"google-chrome", "com.google.Chrome", "Google Chrome"},
    Known{"google-chrome-stable", "com.google.Chrome", "Google Chrome"},
    Known{"chrome", "com.google.Chrome", "Google Chrome"},
    Known{"com.google.Chrome", "com.google.Chrome", "Google Chrome"},
    Known{"google-chrome-beta", "com.google.Chrome.beta", "Google Chrome Beta"},
    Known{"chromium", "org.chromium.Chromium", "Chromium"},
    Known{"chromium-browser", "org.chromium.Chromium", "Chromium"},
    Known{"org.chromium.Chromium", "org.chromium.Chromium", "Chromium"},
    Known{"firefox", "org.mozilla.firefox", "Firefox"},
    Known{"firefox-esr", "org.mozilla.firefox", "Firefox"},
    Known{"firefox-bin", "org.mozilla.firefox", "Firefox"},
    Known{"org.mozilla.firefox", "org.mozilla.firefox", "Firefox"},
    Known{"brave", "com.brave.Browser", "Brave"},
    Known{"brave-browser", "com.brave.Browser", "Brave"},
    Known{"com.brave.Browser", "com.brave.Browser", "Brave"},
    Known{"vivaldi", "com.vivaldi.Vivaldi", "Vivaldi"},
    Known{"vivaldi-bin", "com.vivaldi.Vivaldi", "Vivaldi"},
    Known{"vivaldi-stable", "com.vivaldi.Vivaldi", "Vivaldi"},
    Known{"com.vivaldi.Vivaldi", "com.vivaldi.Vivaldi", "Vivaldi"},
    Known{"opera", "com.operasoftware.Opera", "Opera"},
    Known{"com.opera.Opera", "com.operasoftware.Opera", "Opera"},
    Known{"microsoft-edge", "com.microsoft.edgemac", "Microsoft Edge"},
    Known{"microsoft-edge-stable", "com.microsoft.edgemac", "Microsoft Edge"},
    Known{"msedge", "com.microsoft.edgemac", "Microsoft Edge"},
    Known{"com.microsoft.Edge", "com.microsoft.edgemac", "Microsoft Edge"},
    Known{"zen", "app.zen-browser.zen", "Zen"},
    Known{"zen-bin", "app.zen-browser.zen", "Zen"},
    Known{"app.zen_browser.zen", "app.zen-browser.zen", "Zen"},
};

// Launchers and interpreters: a desktop entry that runs one of these says nothing about the
// processes that run them.
bool isLauncher(std::string_view executable) {
    constexpr std::array<std::string_view, 13> launchers{
        "env",  "sh",   "bash", "dash",       "flatpak",  "snap", "java",
        "perl", "ruby", "node", "gtk-launch", "xdg-open", "gio"};
    for (auto launcher : launchers)
        if (executable == launcher)
            return true;
    // The prefix also covers versioned interpreters such as "python3".
    return executable.starts_with("python");
}

std::string baseName(std::string_view path) {
    auto slash = path.rfind('/');
    // "/usr/bin/vlc" gives "vlc", and a name without a slash comes back whole. A path ending in a
    // slash gives an empty string, which loadDesktopEntries() skips.
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string withoutDesktopSuffix(std::string_view id) {
    constexpr std::string_view suffix = ".desktop";
    if (id.ends_with(suffix))
        id.remove_suffix(suffix.size());
    return std::string(id);
}

} // namespace

ApplicationCatalogue::ApplicationCatalogue(bool useDesktopEntries)
    : useDesktopEntries_(useDesktopEntries) {}

std::optional<ApplicationIdentity> ApplicationCatalogue::known(std::string_view name) {
    for (const auto& entry : knownApplications)
        if (entry.name == name)
            return ApplicationIdentity{std::string(entry.bundle), std::string(entry.title), {}};
    return std::nullopt;
}

std::vector<std::string> ApplicationCatalogue::namesOf(std::string_view bundleIdentifier) {
    std::vector<std::string> names;
    for (const auto& entry : knownApplications)
        if (entry.bundle == bundleIdentifier)
            names.emplace_back(entry.name);
    return names;
}

std::optional<ApplicationIdentity> ApplicationCatalogue::identify(std::string_view executable,
                                                                  std::string_view command) {
    // Threads that arrive during the first load wait here until it is done, so none of them sees
    // half-filled maps.
    std::call_once(loaded_, [this] { loadDesktopEntries(); });
    // Both names are tried against the table before either is tried against the desktop entries,
    // so a command the table knows wins over an executable that only a desktop entry claims.
    for (auto name : {executable, command}) {
        if (name.empty())
            continue;
        if (auto identity = known(name))
            return withDesktopDetails(std::move(*identity));
    }
    for (auto name : {executable, command}) {
        if (name.empty())
            continue;
        if (auto found = byExecutable_.find(std::string(name)); found != byExecutable_.end())
            return found->second;
    }
    return std::nullopt;
}

std::optional<ApplicationIdentity>
ApplicationCatalogue::application(std::string_view bundleIdentifier) {
    std::call_once(loaded_, [this] { loadDesktopEntries(); });
    if (auto found = byBundle_.find(std::string(bundleIdentifier)); found != byBundle_.end())
        return found->second;
    return std::nullopt;
}

std::optional<ApplicationIdentity>
ApplicationCatalogue::withDesktopDetails(ApplicationIdentity identity) {
    // The entry's identity replaces the table's as a whole. For "vlc" the table gives
    // "org.videolan.vlc"; if vlc.desktop was loaded under that identifier, its display name and
    // desktop id are returned, otherwise the table's title with an empty desktopId.
    if (auto found = byBundle_.find(identity.bundleIdentifier); found != byBundle_.end())
        return found->second;
    return identity;
}

void ApplicationCatalogue::loadDesktopEntries() {
    // Both maps then stay empty: identify() answers from the table alone and application() finds
    // nothing.
    if (!useDesktopEntries_)
        return;
    GList* all = g_app_info_get_all();
    for (GList* link = all; link; link = link->next) {
        auto* info = static_cast<GAppInfo*>(link->data);
        if (!G_IS_DESKTOP_APP_INFO(info))
            continue;
        auto* desktop = G_DESKTOP_APP_INFO(info);
        const char* id = g_app_info_get_id(info);
        if (!id || g_desktop_app_info_get_boolean(desktop, "Terminal"))
            continue;
        const std::string entryName = withoutDesktopSuffix(id);
        ApplicationIdentity identity;
        auto catalogued = known(entryName);
        // "vlc.desktop" is shortened to "vlc", which the table turns into "org.videolan.vlc"; an
        // entry the table lacks keeps its shortened id as its bundle identifier.
        identity.bundleIdentifier = catalogued ? catalogued->bundleIdentifier : entryName;
        const char* display = g_app_info_get_display_name(info);
        identity.name = display ? display : (catalogued ? catalogued->name : entryName);
        identity.desktopId = id;
        // try_emplace keeps the first entry for an identifier. If both google-chrome.desktop and
        // com.google.Chrome.desktop are installed, the one GIO lists first is kept.
        byBundle_.try_emplace(identity.bundleIdentifier, identity);

        // GIO returns this string as a new allocation for the caller to free, whereas the
        // executable below belongs to info.
        std::unique_ptr<char, decltype(&g_free)> tryExec(
            g_desktop_app_info_get_string(desktop, "TryExec"), &g_free);
        const char* executable = g_app_info_get_executable(info);
        // Both are indexed, so an entry whose command starts with a launcher such as "env" can
        // still be found through the program its TryExec names.
        for (const char* path : {executable, static_cast<const char*>(tryExec.get())}) {
            if (!path)
                continue;
            std::string name = baseName(path);
            // Here too the first entry to claim an executable name keeps it.
            if (!name.empty() && !isLauncher(name))
                byExecutable_.try_emplace(name, identity);
        }
    }
    // Frees the list and drops the reference held on each entry; the maps are unaffected because
    // they hold std::string copies.
    g_list_free_full(all, g_object_unref);
}

} // namespace platform::linux_impl

#include "bridge/ChromeMedia.h"
#include "media/Accessibility.h"
#include "media/AudioStatus.h"
#include "media/MediaSource.h"
#include "model/PlayerBundles.h"
#include "platform/Services.h"

namespace {

// The title of the application's first window, when it has a non-empty one.
std::optional<std::string> firstWindowTitle(pid_t pid) {
    auto application = Accessibility::app(pid);
    auto windows = Accessibility::value(application, "AXWindows");
    if (!windows)
        return std::nullopt;
    const auto* list = std::get_if<std::vector<platform::ElementRef>>(&*windows);
    if (!list || list->empty())
        return std::nullopt;
    auto title = Accessibility::string(list->front(), "AXTitle");
    if (!title || title->empty())
        return std::nullopt;
    return title;
}

} // namespace

std::optional<MediaItem> MediaSource::genericPlayer(const platform::RunningApplication& application,
                                                    bool playing) {
    if (!application.bundleIdentifier)
        return std::nullopt;
    const std::string& bundle = *application.bundleIdentifier;
    const std::string name = application.localizedName.value_or(bundle);

    if (PlayerBundles::browsers().contains(bundle)) {
        std::string identity = bundle;
        platform::ImageRef artwork;
        if (bundle == PlayerBundles::chrome && chrome) {
            if (auto tab = chrome->audibleTab()) {
                identity = bundle + ":" + std::to_string(tab->tab);
                artwork = tab->icon;
            }
        }
        return MediaItem{.identity = identity,
                         .bundle = bundle,
                         .title = name,
                         .subtitle = "Audio playing",
                         .playing = playing,
                         .canControl = false,
                         .artwork = artwork};
    }

    const bool canControl = trusted();
    const auto windowTitle = canControl ? firstWindowTitle(application.pid) : std::nullopt;
    const std::string title = windowTitle.value_or(name);
    const std::string subtitle = windowTitle ? name : std::string("Audio playing");
    return MediaItem{.identity = bundle + ":" + title,
                     .bundle = bundle,
                     .title = title,
                     .subtitle = subtitle,
                     .playing = playing,
                     .canControl = canControl};
}

platform::ElementRef
MediaSource::podcastsControl(const platform::ElementRef& application,
                             const std::set<std::string, std::less<>>& identifiers) {
    auto menuBar = Accessibility::element(application, "AXMenuBar");
    if (!menuBar)
        return nullptr;
    for (const auto& barItem : Accessibility::children(menuBar)) {
        if (Accessibility::string(barItem, "AXIdentifier") != "controls_command_group")
            continue;
        auto menus = Accessibility::children(barItem);
        if (menus.empty())
            return nullptr;
        for (const auto& item : Accessibility::children(menus.front())) {
            auto identifier = Accessibility::string(item, "AXIdentifier");
            if (!identifier || !identifiers.contains(*identifier))
                continue;
            // Only an item that says it is disabled is passed over.
            auto enabled = Accessibility::value(item, "AXEnabled");
            const bool disabled =
                enabled && std::holds_alternative<bool>(*enabled) && !std::get<bool>(*enabled);
            if (!disabled)
                return item;
        }
        return nullptr;
    }
    return nullptr;
}

bool MediaSource::canTogglePodcast() {
    if (!trusted())
        return false;
    auto* workspace = platform::services().workspace;
    if (!workspace)
        return false;
    for (const auto& application : workspace->runningApplications()) {
        if (application.terminated || application.bundleIdentifier != PlayerBundles::podcast)
            continue;
        return podcastsControl(Accessibility::app(application.pid),
                               {"play", "pause", "play_pause"}) != nullptr;
    }
    return false;
}

/*
 * Makes a media item for an application about which little is known beyond its sound. Browsers get
 * their own name as title and no control, with the audible tab told apart for Chrome. Other
 * applications are described by their first window's title when this program may read it, and by
 * their name otherwise.
 */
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
    // The attribute's value can hold other types, so a value that is not a list of elements counts
    // as no windows.
    const auto* list = std::get_if<std::vector<platform::ElementRef>>(&*windows);
    if (!list || list->empty())
        return std::nullopt;
    // Only the first window is asked: if it is untitled, later windows are not tried.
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
        if (bundle == PlayerBundles::chrome && chrome_) {
            if (auto tab = chrome_->audibleTab()) {
                // The tab number joins the identity, so tab 42 yields the bundle followed by
                // ":42", and sound moving to another tab makes a different item.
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

    // Trust decides both whether the window is read and whether the item can be controlled.
    const bool canControl = trusted();
    const auto windowTitle = canControl ? firstWindowTitle(application.pid) : std::nullopt;
    // With name "Player" and window "film.mkv", the title is "film.mkv" and the subtitle "Player";
    // without a window title they are "Player" and "Audio playing".
    const std::string title = windowTitle.value_or(name);
    const std::string subtitle = windowTitle ? name : std::string("Audio playing");
    // The title is part of the identity, so a changed window title makes a different item.
    return MediaItem{.identity = bundle + ":" + title,
                     .bundle = bundle,
                     .title = title,
                     .subtitle = subtitle,
                     .playing = playing,
                     .canControl = canControl};
}

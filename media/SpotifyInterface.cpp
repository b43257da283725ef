/*
 * Stateless helpers that find their way through Spotify's accessibility tree, starting from the
 * application element. They look up elements by role and title and return an empty result when a
 * step of the path is not there; pressing or reading what they find is left to the caller.
 */
#include "media/SpotifyInterface.h"

#include "media/Accessibility.h"
#include "platform/Services.h"

#include <algorithm>

namespace SpotifyInterface {

void exposeFullTree(const platform::ElementRef& application) {
    auto* service = platform::services().accessibility;
    if (!service || !application)
        return;
    service->setAttribute(application, "AXManualAccessibility", true);
    service->setAttribute(application, "AXEnhancedUserInterface", true);
}

std::vector<platform::ElementRef> windows(const platform::ElementRef& application) {
    if (auto listed = Accessibility::value(application, "AXWindows")) {
        if (auto* list = std::get_if<std::vector<platform::ElementRef>>(&*listed);
            list && !list->empty())
            return *list;
    }
    std::vector<platform::ElementRef> found;
    // Looks at direct children only, without descending further.
    for (auto& child : Accessibility::children(application))
        if (Accessibility::string(child, "AXRole") == "AXWindow")
            found.push_back(child);
    return found;
}

platform::ElementRef playbackMenuItem(const platform::ElementRef& application,
                                      std::span<const std::string_view> titles) {
    auto menuBar = Accessibility::element(application, "AXMenuBar");
    if (!menuBar)
        return nullptr;
    for (const auto& barItem : Accessibility::children(menuBar)) {
        if (Accessibility::string(barItem, "AXTitle") != "Playback")
            continue;
        const auto menus = Accessibility::children(barItem);
        if (menus.empty())
            return nullptr;
        // The bar item holds a menu and the menu holds the commands, hence the two levels of
        // children. Menu order decides between several matches, not the order of the titles.
        for (const auto& item : Accessibility::children(menus.front())) {
            const auto title = Accessibility::string(item, "AXTitle");
            if (!title || std::find(titles.begin(), titles.end(), *title) == titles.end())
                continue;
            // A disabled match does not end the search, since a later item may carry another of
            // the titles and be enabled.
            if (!Accessibility::saysDisabled(item))
                return item;
        }
        return nullptr;
    }
    return nullptr;
}

} // namespace SpotifyInterface

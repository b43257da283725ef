#pragma once

#include "platform/Image.h"

#include <map>
#include <mutex>
#include <string>

typedef struct _GtkIconTheme GtkIconTheme;

namespace platform::linux_impl {

// Application icons from the desktop's icon theme, by desktop entry, decoded once.
class ThemeIcons {
public:
    ThemeIcons();
    ~ThemeIcons();
    ThemeIcons(const ThemeIcons&) = delete;
    ThemeIcons& operator=(const ThemeIcons&) = delete;

    // The icon of the desktop entry ("vlc.desktop"), else the themed icon of that name; null
    // when neither exists.
    ImageRef icon(const std::string& desktopId, const std::string& iconName);

    static constexpr int pixelSize = 64;

private:
    ImageRef load(const std::string& desktopId, const std::string& iconName);

    std::mutex mutex_;
    GtkIconTheme* theme_ = nullptr; // private to this object; used only under the mutex
    std::map<std::string, ImageRef> cache_;
};

} // namespace platform::linux_impl

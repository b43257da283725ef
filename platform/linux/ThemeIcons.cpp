/*
 * Turns a desktop entry or icon name into a 64-pixel image and remembers the result. A request
 * takes the mutex, tries the cache, and on a miss resolves a GIcon, looks it up in the theme,
 * loads a pixbuf and converts its pixels. The lock is held throughout, so the lazily created theme
 * and the cache are never touched by two requests at once.
 */
#include "platform/linux/ThemeIcons.h"

#include <gio/gdesktopappinfo.h>
#include <gtk/gtk.h>
#include <memory>

namespace platform::linux_impl {

namespace {

// Drops one reference, so a GObjectPtr must be given a reference it owns, never a borrowed one.
struct ObjectRelease {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T> using GObjectPtr = std::unique_ptr<T, ObjectRelease>;

// Cairo's layout: premultiplied ARGB in native-endian words.
ImageRef imageFromPixbuf(GdkPixbuf* pixbuf) {
    if (!pixbuf || gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
        gdk_pixbuf_get_bits_per_sample(pixbuf) != 8)
        return nullptr;
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    // Alpha is read from the fourth byte of a pixel, hence the stricter channel count.
    if (width <= 0 || height <= 0 || channels < (alpha ? 4 : 3))
        return nullptr;
    const guchar* bytes = gdk_pixbuf_read_pixels(pixbuf);
    auto image = std::make_shared<Image>();
    image->width = width;
    image->height = height;
    image->pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        // Rows are stepped by stride, as they may be padded beyond width * channels bytes.
        const guchar* row = bytes + static_cast<ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            const guchar* p = row + x * channels;
            const uint32_t a = alpha ? p[3] : 255;
            // Adding 127 rounds to nearest: c = 100 with a = 129 gives 13027 / 255 = 51, where
            // plain division would give 50.
            auto premultiply = [a](uint32_t c) { return (c * a + 127) / 255; };
            image->pixels[static_cast<size_t>(y * width + x)] =
                (a << 24) | (premultiply(p[0]) << 16) | (premultiply(p[1]) << 8) |
                premultiply(p[2]);
        }
    }
    return image;
}

} // namespace

ThemeIcons::ThemeIcons() = default;

ThemeIcons::~ThemeIcons() {
    if (theme_)
        g_object_unref(theme_);
}

ImageRef ThemeIcons::icon(const std::string& desktopId, const std::string& iconName) {
    std::lock_guard guard(mutex_);
    const std::string key = desktopId + "\n" + iconName;
    if (auto found = cache_.find(key); found != cache_.end())
        return found->second;
    auto image = load(desktopId, iconName);
    // A null result is cached too, so a missing icon is not looked up again.
    cache_[key] = image;
    return image;
}

ImageRef ThemeIcons::load(const std::string& desktopId, const std::string& iconName) {
    GObjectPtr<GIcon> icon;
    if (!desktopId.empty()) {
        GObjectPtr<GDesktopAppInfo> info(g_desktop_app_info_new(desktopId.c_str()));
        if (info) {
            // The app info keeps ownership of this icon and is released at the end of the block,
            // so an extra reference is taken.
            if (GIcon* own = g_app_info_get_icon(G_APP_INFO(info.get())))
                icon.reset(G_ICON(g_object_ref(own)));
        }
    }
    // The name is used just when the entry yields no icon, not when the entry's icon later fails
    // to load.
    if (!icon && !iconName.empty())
        icon.reset(g_themed_icon_new(iconName.c_str()));
    if (!icon)
        return nullptr;
    // A theme of our own: the toolkit's default theme belongs to the interface thread.
    if (!theme_)
        theme_ = gtk_icon_theme_new();
    GObjectPtr<GtkIconInfo> info(
        gtk_icon_theme_lookup_by_gicon(theme_, icon.get(), pixelSize, GTK_ICON_LOOKUP_FORCE_SIZE));
    if (!info)
        return nullptr;
    GObjectPtr<GdkPixbuf> pixbuf(gtk_icon_info_load_icon(info.get(), nullptr));
    return imageFromPixbuf(pixbuf.get());
}

} // namespace platform::linux_impl

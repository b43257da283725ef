// Image decoding with GdkPixbuf. Kept out of the platform_linux glob: the bridge links it
// directly, in the application and in tests alike, since decoding is a library, not a service.
#include "platform/ImageDecoding.h"

#include <algorithm>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <memory>

namespace platform {

namespace {

struct GObjectRelease {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using LoaderRef = std::unique_ptr<GdkPixbufLoader, GObjectRelease>;

// checkSize gets this by address through the loader's signal. The max pair refuses a picture, the
// fit pair only shrinks it; refused carries the verdict back to decodeImageToFit, since the
// handler returns nothing.
struct SizeLimit {
    int maxWidth;
    int maxHeight;
    int fitWidth;
    int fitHeight;
    bool refused = false;
};

// Runs once the header is read and before any pixels are allocated: a picture over the limit
// is cut off here (a requested size of 0 × 0 makes the loader abandon the image).
void checkSize(GdkPixbufLoader* loader, gint width, gint height, gpointer data) {
    auto* limit = static_cast<SizeLimit*>(data);
    if (width < 1 || height < 1 || width > limit->maxWidth || height > limit->maxHeight) {
        limit->refused = true;
        gdk_pixbuf_loader_set_size(loader, 0, 0);
        return;
    }
    if (width <= limit->fitWidth && height <= limit->fitHeight)
        return;
    // The smaller ratio fits both sides and keeps the proportions: 4000 × 1000 into 1000 × 1000
    // gives 0.25, so 1000 × 250. Adding 0.5 before the cast rounds to nearest, and the floor of 1
    // keeps a thin picture from vanishing: 4000 × 1 would otherwise get a height of 0.
    const double scale = std::min(static_cast<double>(limit->fitWidth) / width,
                                  static_cast<double>(limit->fitHeight) / height);
    gdk_pixbuf_loader_set_size(loader, std::max(1, static_cast<int>(width * scale + 0.5)),
                               std::max(1, static_cast<int>(height * scale + 0.5)));
}

std::string formatName(GdkPixbufLoader* loader) {
    GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader);
    if (!format)
        return {};
    // The name is a newly allocated copy, so it is taken into a string and then released with
    // g_free.
    gchar* name = gdk_pixbuf_format_get_name(format);
    std::string result = name ? name : "";
    g_free(name);
    return result;
}

// Adding 127 before the division rounds to nearest: 200 at alpha 128 gives 25727 / 255 = 100. At
// alpha 255 a channel comes out unchanged.
std::uint8_t premultiply(std::uint8_t channel, std::uint8_t alpha) {
    return static_cast<std::uint8_t>((channel * alpha + 127) / 255);
}

// Copies the pixels into words of 0xAARRGGBB with premultiplied colour; half-transparent red (255,
// 0, 0, 128) becomes 0x80800000. Null for a layout other than 8-bit RGB with or without alpha.
ImageRef toImage(GdkPixbuf* pixbuf) {
    if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
        gdk_pixbuf_get_bits_per_sample(pixbuf) != 8)
        return nullptr;
    int channels = gdk_pixbuf_get_n_channels(pixbuf);
    bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    if (channels != (alpha ? 4 : 3))
        return nullptr;
    auto image = std::make_shared<Image>();
    image->width = gdk_pixbuf_get_width(pixbuf);
    image->height = gdk_pixbuf_get_height(pixbuf);
    image->pixels.resize(static_cast<std::size_t>(image->width) *
                         static_cast<std::size_t>(image->height));
    const guint8* rows = gdk_pixbuf_read_pixels(pixbuf);
    int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < image->height; ++y) {
        // Rows may end in padding, so a row's start comes from the stride, not from width times
        // channels.
        const guint8* source = rows + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < image->width; ++x, source += channels) {
            std::uint8_t a = alpha ? source[3] : 255;
            std::uint32_t r = premultiply(source[0], a);
            std::uint32_t g = premultiply(source[1], a);
            std::uint32_t b = premultiply(source[2], a);
            image->pixels[static_cast<std::size_t>(y * image->width + x)] =
                (std::uint32_t{a} << 24) | (r << 16) | (g << 8) | b;
        }
    }
    return image;
}

// The caller makes sure that four bytes are there. Each is widened before its shift, because a
// byte promoted to int and shifted by 24 could reach the sign bit.
std::uint32_t bigEndianAt(std::span<const std::uint8_t> bytes, std::size_t at) {
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
           (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
}

// The PNG loader hands out whatever rows arrived before the data stopped; a file that does
// not run through to its end chunk is refused rather than shown half-drawn.
bool pngRunsToItsEnd(std::span<const std::uint8_t> bytes) {
    constexpr std::size_t signatureBytes = 8;
    constexpr std::size_t chunkOverhead = 12; // length, type, checksum
    std::size_t at = signatureBytes;
    while (at + chunkOverhead <= bytes.size()) {
        std::size_t length = bigEndianAt(bytes, at);
        // The loop condition keeps this subtraction from going below zero: with 100 bytes left, a
        // chunk may claim at most 88 of data. A larger claim means the file was cut short.
        if (length > bytes.size() - at - chunkOverhead)
            return false;
        bool end = std::equal(bytes.begin() + static_cast<std::ptrdiff_t>(at + 4),
                              bytes.begin() + static_cast<std::ptrdiff_t>(at + 8),
                              std::begin({'I', 'E', 'N', 'D'}));
        at += chunkOverhead + length;
        if (end)
            return true;
    }
    return false;
}

} // namespace

std::optional<DecodedImage> decodeImage(std::span<const std::uint8_t> bytes, int maxWidth,
                                        int maxHeight) {
    // With the fit box equal to the limit, checkSize never scales: a picture is refused or keeps
    // its size.
    return decodeImageToFit(bytes, maxWidth, maxHeight, maxWidth, maxHeight);
}

std::optional<DecodedImage> decodeImageToFit(std::span<const std::uint8_t> bytes, int maxWidth,
                                             int maxHeight, int fitWidth, int fitHeight) {
    if (bytes.empty())
        return std::nullopt;
    LoaderRef loader(gdk_pixbuf_loader_new());
    SizeLimit limit{maxWidth, maxHeight, std::min(fitWidth, maxWidth),
                    std::min(fitHeight, maxHeight)};
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(checkSize), &limit);
    GError* error = nullptr;
    // checkSize runs inside the write or the close, so limit has to outlive both. The loader is
    // closed even after a failed write, as it must be before its last reference goes.
    bool written = gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), &error);
    g_clear_error(&error);
    bool closed = gdk_pixbuf_loader_close(loader.get(), &error);
    g_clear_error(&error);
    if (!written || !closed || limit.refused)
        return std::nullopt;
    // The pixbuf still belongs to the loader, so toImage has to copy it before the loader is
    // released.
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!pixbuf || gdk_pixbuf_get_width(pixbuf) > maxWidth ||
        gdk_pixbuf_get_height(pixbuf) > maxHeight)
        return std::nullopt;
    std::string format = formatName(loader.get());
    if (format == "png" && !pngRunsToItsEnd(bytes))
        return std::nullopt;
    auto image = toImage(pixbuf);
    if (!image)
        return std::nullopt;
    return DecodedImage{std::move(format), std::move(image)};
}

} // namespace platform

// Repainting part of a window: what a small region shows must be what the whole drawing shows
// there, however little of each shape, text or picture reaches into it.
#include "platform/linux/CairoCanvas.h"
#include "platform/linux/CairoHandles.h"
#include "platform/linux/CairoResources.h"

#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using platform::Color;
using platform::Font;
using platform::FontWeight;
using platform::Path;
using platform::Rect;
using platform::StrokeStyle;
using platform::TextStyle;
using platform::linux_impl::CairoCanvas;
using platform::linux_impl::CairoPtr;
using platform::linux_impl::CairoResources;
using platform::linux_impl::SurfacePtr;

namespace {

constexpr int width = 240;
constexpr int height = 120;

platform::ImageRef checkerboard() {
    auto image = std::make_shared<platform::Image>();
    image->width = image->height = 8;
    for (int i = 0; i < 64; ++i)
        image->pixels.push_back(((i / 8 + i % 8) % 2) ? 0xFFFF0000u : 0xFF0000FFu);
    return image;
}

// Text whose descenders and accents hang outside its rectangle, a mitred stroke, a picture, a
// symbol and a rounded fill, inside a clip to a rounded panel as the notch draws.
void drawScene(platform::Canvas& canvas, const platform::ImageRef& picture) {
    canvas.clip(Path::roundedRect({2, 2, 236, 116}, 16));
    canvas.fill(Path::roundedRect({10, 10, 60, 30}, 8), Color::white(0.8));
    canvas.drawText("Quiétly jumping", {80, 12, 150, 10},
                    TextStyle{Font{18, FontWeight::semibold}, Color::white()});
    Path zigzag;
    zigzag.moveTo({20, 100});
    zigzag.lineTo({40, 60});
    zigzag.lineTo({60, 100});
    canvas.stroke(zigzag, StrokeStyle{.width = 6}, Color::white());
    canvas.drawImage(picture, {100, 60, 40, 40});
    canvas.drawSymbol({"pause.fill", 20, {Color::white()}}, {190, 80}, 1);
}

// The drawing at the scale, into a context clipped to `region` (all of it without one), as
// GTK hands it over for a repaint.
std::vector<std::uint32_t> paint(double scale, const std::optional<Rect>& region,
                                 const std::shared_ptr<CairoResources>& resources) {
    const int w = static_cast<int>(width * scale), h = static_cast<int>(height * scale);
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
    cairo_surface_set_device_scale(surface.get(), scale, scale);
    CairoPtr cr(cairo_create(surface.get()));
    if (region) {
        cairo_rectangle(cr.get(), region->x, region->y, region->width, region->height);
        cairo_clip(cr.get());
    }
    {
        CairoCanvas canvas(cr.get(), scale, resources);
        drawScene(canvas, checkerboard());
    }
    cairo_surface_flush(surface.get());
    const auto* data =
        reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface.get()));
    const int stride = cairo_image_surface_get_stride(surface.get()) / 4;
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < h; ++y)
        pixels.insert(pixels.end(), data + y * stride, data + y * stride + w);
    return pixels;
}

// Equal within a few levels per channel: Cairo samples a scaled picture a little differently
// when only part of it is painted.
bool closeTo(std::uint32_t a, std::uint32_t b) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int difference =
            static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (std::abs(difference) > 3)
            return false;
    }
    return true;
}

} // namespace

TEST(CanvasRepaint, ARegionShowsWhatTheWholeDrawingShowsThere) {
    auto resources = std::make_shared<CairoResources>();
    struct Case {
        const char* name;
        Rect region;
    };
    const std::vector<Case> cases = {
        {"below the text's rectangle, where its descenders hang", {80, 27, 150, 8}},
        {"the text's first letter", {78, 12, 8, 20}},
        {"the text's last letter", {190, 12, 40, 20}},
        {"at a mitred corner's tip only", {36, 50, 8, 8}},
        {"a corner of the picture", {136, 96, 10, 10}},
        {"across the symbol", {180, 78, 20, 3}},
        {"the fill's rounded side", {8, 14, 6, 6}},
        {"nothing drawn there", {150, 40, 20, 10}},
    };
    for (const double scale : {1.0, 2.0}) {
        const auto whole = paint(scale, std::nullopt, resources);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at scale " + std::to_string(scale));
            const auto part = paint(scale, c.region, resources);
            const int w = static_cast<int>(width * scale);
            int differing = 0;
            int painted = 0;
            for (int y = static_cast<int>(c.region.minY() * scale);
                 y < static_cast<int>(c.region.maxY() * scale); ++y)
                for (int x = static_cast<int>(c.region.minX() * scale);
                     x < static_cast<int>(c.region.maxX() * scale); ++x) {
                    const size_t at = static_cast<size_t>(y * w + x);
                    differing += !closeTo(part[at], whole[at]);
                    painted += whole[at] != 0;
                }
            EXPECT_EQ(differing, 0);
            if (std::string(c.name) != "nothing drawn there")
                EXPECT_GT(painted, 0) << "the region must catch some of the drawing";
        }
    }
}

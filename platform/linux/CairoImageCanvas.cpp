/*
 * Draws into an ARGB32 surface in memory, then hands the result back as single colours, a packed
 * copy or a PNG file. Drawing goes through canvas() to the surface, and the readers flush that
 * surface before they touch its pixels.
 */
#include "platform/ImageCanvas.h"
#include "platform/linux/CairoCanvas.h"
#include "platform/linux/CairoHandles.h"
#include "platform/linux/CairoResources.h"

#include <cmath>

namespace platform {

namespace {

class CairoImageCanvas final : public ImageCanvas {
public:
    // Sizes round up, so 10.2 points at scale 2 make 21 pixels. The members are declared in the
    // order they depend on each other, so the canvas is destroyed while its context still exists.
    CairoImageCanvas(double width, double height, double scale)
        : scale_(scale > 0 ? scale : 1),
          surface_(cairo_image_surface_create(
              CAIRO_FORMAT_ARGB32, std::max(0, static_cast<int>(std::ceil(width * scale_))),
              std::max(0, static_cast<int>(std::ceil(height * scale_))))),
          cr_(cairo_create(surface_.get())),
          canvas_(std::make_unique<linux_impl::CairoCanvas>(
              cr_.get(), scale_, std::make_shared<linux_impl::CairoResources>())) {}

    Canvas& canvas() override { return *canvas_; }
    double scale() const override { return scale_; }
    int pixelWidth() const override { return cairo_image_surface_get_width(surface_.get()); }
    int pixelHeight() const override { return cairo_image_surface_get_height(surface_.get()); }

    // The canvas state goes first, since a clip left in force would limit the clearing paint to
    // its own area.
    void reset() override {
        canvas_->resetState();
        cairo_save(cr_.get());
        cairo_set_operator(cr_.get(), CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr_.get());
        cairo_restore(cr_.get());
    }

    Color pixel(int x, int y) const override {
        if (x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight()) {
            return Color::clear();
        }
        const std::uint32_t argb = word(x, y);
        const double alpha = (argb >> 24) / 255.0;
        if (alpha <= 0) {
            return Color::clear();
        }
        // Stored channels are premultiplied, so dividing by alpha recovers the colour: 0x80400000
        // has alpha 128/255 and red 64/255, giving red 0.5.
        const auto channel = [&](int shift) { return ((argb >> shift) & 0xFF) / 255.0 / alpha; };
        return Color{channel(16), channel(8), channel(0), alpha};
    }

    // Rows are packed without stride padding, and the words stay premultiplied, unlike the result
    // of pixel().
    Image image() const override {
        Image copy;
        copy.width = pixelWidth();
        copy.height = pixelHeight();
        copy.pixels.reserve(static_cast<size_t>(copy.width) * static_cast<size_t>(copy.height));
        for (int y = 0; y < copy.height; ++y) {
            for (int x = 0; x < copy.width; ++x) {
                copy.pixels.push_back(word(x, y));
            }
        }
        return copy;
    }

    bool writePng(const std::string& path) const override {
        cairo_surface_flush(surface_.get());
        return cairo_surface_write_to_png(surface_.get(), path.c_str()) == CAIRO_STATUS_SUCCESS;
    }

private:
    // Does no bounds check; callers keep x and y inside the surface. The stride counts bytes,
    // hence the row offset is added before the cast.
    std::uint32_t word(int x, int y) const {
        cairo_surface_flush(surface_.get());
        const unsigned char* data = cairo_image_surface_get_data(surface_.get());
        const int stride = cairo_image_surface_get_stride(surface_.get());
        const auto* row = reinterpret_cast<const std::uint32_t*>(
            data + static_cast<size_t>(y) * static_cast<size_t>(stride));
        return row[x];
    }

    double scale_;
    linux_impl::SurfacePtr surface_;
    linux_impl::CairoPtr cr_;
    std::unique_ptr<linux_impl::CairoCanvas> canvas_;
};

} // namespace

std::unique_ptr<ImageCanvas> makeImageCanvas(double widthPoints, double heightPoints,
                                             double scale) {
    return std::make_unique<CairoImageCanvas>(widthPoints, heightPoints, scale);
}

} // namespace platform

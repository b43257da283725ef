#include "platform/ImageCanvas.h"
#include "platform/linux/CairoCanvas.h"

#include <cmath>

namespace platform {

namespace {

// Interface stub: a transparent picture; drawing arrives in the next change.
class CairoImageCanvas final : public ImageCanvas {
public:
    CairoImageCanvas(double width, double height, double scale)
        : scale_(scale),
          surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32,
                                              static_cast<int>(std::ceil(width * scale)),
                                              static_cast<int>(std::ceil(height * scale)))),
          cr_(cairo_create(surface_)), canvas_(cr_, scale, nullptr) {}
    ~CairoImageCanvas() override {
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }

    Canvas& canvas() override { return canvas_; }
    double scale() const override { return scale_; }
    int pixelWidth() const override { return cairo_image_surface_get_width(surface_); }
    int pixelHeight() const override { return cairo_image_surface_get_height(surface_); }
    void reset() override {}
    Color pixel(int, int) const override { return Color::clear(); }
    Image image() const override { return {}; }
    bool writePng(const std::string& path) const override {
        return cairo_surface_write_to_png(surface_, path.c_str()) == CAIRO_STATUS_SUCCESS;
    }

private:
    double scale_;
    cairo_surface_t* surface_;
    cairo_t* cr_;
    linux_impl::CairoCanvas canvas_;
};

} // namespace

std::unique_ptr<ImageCanvas> makeImageCanvas(double widthPoints, double heightPoints,
                                             double scale) {
    return std::make_unique<CairoImageCanvas>(widthPoints, heightPoints, scale);
}

} // namespace platform

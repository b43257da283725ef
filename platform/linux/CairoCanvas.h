#pragma once

#include "platform/Canvas.h"

#include <cairo.h>
#include <memory>

namespace platform::linux_impl {

class CairoTypesetter;

// The canvas on a Cairo context whose user space is in device pixels (as GTK hands it to a
// draw handler, or an image surface): everything in points is multiplied by `scale`. The
// typesetter holds fonts, laid-out text and rendered symbols across frames, so keep one per
// window and make a canvas per frame.
class CairoCanvas final : public Canvas {
public:
    CairoCanvas(cairo_t* cr, double scale, std::shared_ptr<CairoTypesetter> typesetter);
    ~CairoCanvas() override;
    CairoCanvas(const CairoCanvas&) = delete;
    CairoCanvas& operator=(const CairoCanvas&) = delete;

    void save() override;
    void restore() override;
    void translate(double dx, double dy) override;
    void scale(double sx, double sy) override;
    double deviceScale() const override;

    void clear(const Rect& rect) override;
    void clip(const Path& path) override;
    void clip(const Rect& rect) override;

    void setShadow(const Shadow& shadow) override;
    void clearShadow() override;

    void fill(const Path& path, const Color& color) override;
    void stroke(const Path& path, const StrokeStyle& style, const Color& color) override;
    void fillOutside(const Path& path, double spread, const Color& color) override;

    void drawImage(const ImageRef& image, const Rect& rect, double opacity, ImageFit fit) override;

    void drawText(std::string_view utf8, const Rect& rect, const TextStyle& style) override;
    double textWidth(std::string_view utf8, const Font& font) override;
    double lineHeight(const Font& font) override;

    std::optional<Size> symbolSize(const SymbolStyle& style) override;
    bool drawSymbol(const SymbolStyle& style, Point center, double opacity) override;

private:
    struct State;
    cairo_t* cr_;
    std::shared_ptr<CairoTypesetter> typesetter_;
    std::unique_ptr<State> state_;
};

} // namespace platform::linux_impl

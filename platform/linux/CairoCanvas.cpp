#include "platform/linux/CairoCanvas.h"

namespace platform::linux_impl {

// Interface stub: the drawing arrives in the next change.
struct CairoCanvas::State {};

CairoCanvas::CairoCanvas(cairo_t* cr, double, std::shared_ptr<CairoTypesetter> typesetter)
    : cr_(cairo_reference(cr)), typesetter_(std::move(typesetter)),
      state_(std::make_unique<State>()) {}

CairoCanvas::~CairoCanvas() {
    cairo_destroy(cr_);
}

void CairoCanvas::save() {}
void CairoCanvas::restore() {}
void CairoCanvas::translate(double, double) {}
void CairoCanvas::scale(double, double) {}
double CairoCanvas::deviceScale() const {
    return 1;
}
void CairoCanvas::clear(const Rect&) {}
void CairoCanvas::clip(const Path&) {}
void CairoCanvas::clip(const Rect&) {}
void CairoCanvas::setShadow(const Shadow&) {}
void CairoCanvas::clearShadow() {}
void CairoCanvas::fill(const Path&, const Color&) {}
void CairoCanvas::stroke(const Path&, const StrokeStyle&, const Color&) {}
void CairoCanvas::fillOutside(const Path&, double, const Color&) {}
void CairoCanvas::drawImage(const ImageRef&, const Rect&, double, ImageFit) {}
void CairoCanvas::drawText(std::string_view, const Rect&, const TextStyle&) {}
double CairoCanvas::textWidth(std::string_view, const Font&) {
    return 0;
}
double CairoCanvas::lineHeight(const Font& font) {
    return font.size * 1.2;
}
std::optional<Size> CairoCanvas::symbolSize(const SymbolStyle&) {
    return std::nullopt;
}
bool CairoCanvas::drawSymbol(const SymbolStyle&, Point, double) {
    return false;
}

} // namespace platform::linux_impl

#pragma once

#include "platform/Color.h"
#include "platform/Font.h"
#include "platform/Image.h"
#include "platform/Path.h"
#include "platform/Rect.h"
#include "platform/Size.h"
#include "platform/Symbols.h"

#include <optional>
#include <string_view>

namespace platform {

// A drop shadow cast by subsequent fills. Offset and blur radius are in points of the current
// coordinate system, y downward (an offset of (0, 6) drops the shadow 6 points down). The blur
// radius follows the usual convention: a Gaussian with a standard deviation of half of it.
struct Shadow {
    Point offset;
    double blurRadius = 0;
    Color color = Color::black(1.0 / 3);

    friend bool operator==(const Shadow&, const Shadow&) = default;
};

enum class LineCap : std::uint8_t { butt, round, square };
enum class LineJoin : std::uint8_t { miter, round, bevel };

struct StrokeStyle {
    double width = 1;
    LineCap cap = LineCap::butt;
    LineJoin join = LineJoin::miter;
    double miterLimit = 10;
};

enum class ImageFit : std::uint8_t {
    stretch,    // fill the rectangle exactly
    aspectFill, // scale to cover the rectangle, centred, cropped to it
};

// Where the notch view paints. Coordinates, sizes and fonts are in points, y downward; the
// canvas maps points to device pixels. All state (transform, clip, shadow) is saved and
// restored together. Main thread only.
class Canvas {
public:
    virtual ~Canvas() = default;

    virtual void save() = 0;
    virtual void restore() = 0;
    virtual void translate(double dx, double dy) = 0;
    virtual void scale(double sx, double sy) = 0;
    // Device pixels per point under the current transform (2 on a double-density surface).
    virtual double deviceScale() const = 0;

    // Makes the rectangle fully transparent, ignoring clip and shadow.
    virtual void clear(const Rect& rect) = 0;
    // Narrows the clip to the inside of the path (with the path's fill rule).
    virtual void clip(const Path& path) = 0;
    virtual void clip(const Rect& rect) = 0;

    // Until restore(), fills and strokes cast this shadow (images, text and symbols do not).
    virtual void setShadow(const Shadow& shadow) = 0;
    virtual void clearShadow() = 0;

    virtual void fill(const Path& path, const Color& color) = 0;
    virtual void stroke(const Path& path, const StrokeStyle& style, const Color& color) = 0;
    // Fills everything outside the path grown by `spread` points. With a shadow set and the
    // clip inside the path, only the shadow shows: an inner glow along the path's rim.
    virtual void fillOutside(const Path& path, double spread, const Color& color) = 0;

    // Source-over at the given opacity. An image with no pixels draws nothing.
    virtual void drawImage(const ImageRef& image, const Rect& rect, double opacity = 1,
                           ImageFit fit = ImageFit::stretch) = 0;

    // One line of text at the top of the rectangle, aligned within its width, cut at the
    // tail with an ellipsis when too wide. Never wraps; line breaks show as spaces.
    virtual void drawText(std::string_view utf8, const Rect& rect, const TextStyle& style) = 0;
    // The width in points the text takes on one line, untruncated.
    virtual double textWidth(std::string_view utf8, const Font& font) = 0;
    // The height of one line of the font (ascent + descent + leading), in points.
    virtual double lineHeight(const Font& font) = 0;

    // The natural size of the rendered symbol in points; nothing for an unknown name.
    virtual std::optional<Size> symbolSize(const SymbolStyle& style) = 0;
    // Draws the symbol at its natural size centred on the point; false (drawing nothing) for
    // an unknown name. Rendered glyphs are cached, so repeated draws are cheap.
    virtual bool drawSymbol(const SymbolStyle& style, Point center, double opacity = 1) = 0;
};

} // namespace platform

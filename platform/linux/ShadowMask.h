#pragma once

#include "platform/Path.h"
#include "platform/linux/CairoHandles.h"

#include <array>
#include <cstdint>
#include <vector>

namespace platform::linux_impl {

// A rectangle of whole device pixels.
struct PixelBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
    friend bool operator==(const PixelBox&, const PixelBox&) = default;
};

// Everything a shadow's pixels depend on: a later draw with an equal key reuses the mask.
struct ShadowKey {
    enum class Kind : std::uint8_t {
        fill,    // the inside of the path
        stroke,  // the path's outline stroked
        outside, // everything but the path and a band of `spread` around it
    };
    Kind kind = Kind::fill;
    Path path;
    double strokeWidth = 0;
    int strokeCap = 0;
    int strokeJoin = 0;
    double miterLimit = 0;
    double spread = 0;
    std::array<double, 6> transform{}; // user space to device pixels (xx, yx, xy, yy, x0, y0)
    PixelBox target;                   // the device pixels the shadow may cover
    int offsetX = 0;                   // from the shape to its shadow, device pixels
    int offsetY = 0;
    double sigma = 0; // blur, device pixels
    // The shape is about to be filled opaquely, so whatever the shadow would paint under it is
    // covered anyway: the mask leaves that part out and the painter skips it.
    bool opaqueFill = false;
    // The shadow is clipped to the very path that casts it (a glow inside a shape's rim) and to
    // `clipRects` (device pixels: x1, y1, x2, y2): the mask carries those clips itself, so the
    // painter needs no clip to a curve or to a fraction of a pixel.
    bool insideShape = false;
    std::vector<std::array<double, 4>> clipRects;
    friend bool operator==(const ShadowKey&, const ShadowKey&) = default;
};

struct ShadowMask {
    // The mask's memory, apart from its surface so a dropped mask's memory can serve a later
    // one: fresh pages every frame cost more than drawing the shadow.
    std::vector<std::uint8_t> pixels;
    SurfacePtr mask; // A8 coverage over key.target, drawn on `pixels`
    // Within key.target: bands of rows, top to bottom and never sharing a row, each with the
    // span of its rows that needs no paint: it lies under the opaque fill, or the shadow is
    // certainly zero there. Left unwritten; the painter skips it.
    std::vector<PixelBox> hole;
    bool blank = true; // nothing to paint (a fill that the clip hides entirely)
};

// Pixel rectangles covering the target less the hole's bands, as Cairo's current path (in the
// current user space, which should be pixels): a clip to it is a plain pixel region.
void pathAroundHole(cairo_t* cr, const PixelBox& target, const std::vector<PixelBox>& hole);

// Sets the path (and its fill rule) as Cairo's current path.
void setCairoPath(cairo_t* cr, const Path& path);

// A box of pixels lying entirely inside the filled path (under the transform to pixels): drawing
// inside it is unaffected by clipping to the path. Empty when no such box is found near the
// path's middle.
PixelBox solidInteriorOf(const Path& path, const std::array<double, 6>& toPixels);

// Draws the shape on a coarse grid (a blur this wide loses nothing by it), blurs it there with
// three box passes, and samples it back up to device pixels at the shadow's place; with
// `insideShape`, keeps only what lies inside the path and the clip rectangles, antialiased as
// a clip would be.
// `memory` is reused for the mask's pixels.
ShadowMask renderShadowMask(const ShadowKey& key, std::vector<std::uint8_t> memory = {});

// The bytes of a mask over `target`.
size_t shadowMaskBytes(const PixelBox& target);

} // namespace platform::linux_impl

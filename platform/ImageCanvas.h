#pragma once

#include "platform/Canvas.h"
#include "platform/Color.h"
#include "platform/Image.h"

#include <memory>
#include <string>

namespace platform {

// A canvas that paints into its own transparent picture: for tests, benchmarks and the PNGs
// of scripts/render. Built by makeImageCanvas (platform_linux).
class ImageCanvas {
public:
    virtual ~ImageCanvas() = default;

    virtual Canvas& canvas() = 0;
    virtual double scale() const = 0;
    virtual int pixelWidth() const = 0;
    virtual int pixelHeight() const = 0;

    // Makes the whole picture transparent again and resets the canvas state.
    virtual void reset() = 0;
    // The colour of one device pixel, straight alpha; transparent outside the picture.
    virtual Color pixel(int x, int y) const = 0;
    // A copy of the picture (premultiplied ARGB).
    virtual Image image() const = 0;
    // Writes the picture as PNG; false when the file cannot be written.
    virtual bool writePng(const std::string& path) const = 0;
};

// A picture of width × height points at `scale` device pixels per point (1 or 2).
std::unique_ptr<ImageCanvas> makeImageCanvas(double widthPoints, double heightPoints, double scale);

} // namespace platform

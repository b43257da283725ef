/*
 * Helpers for the canvas tests that reduce a drawn picture to the box around its visible pixels,
 * so a test can compare edges instead of whole images.
 */
#pragma once

#include "platform/ImageCanvas.h"

#include <memory>

namespace canvas_testing {

inline double alphaAt(const platform::ImageCanvas& picture, int x, int y) {
    return picture.pixel(x, y).alpha;
}

// The device-pixel box holding every pixel more than `threshold` opaque; width 0 when none.
struct InkBox {
    int minX = 0, minY = 0, maxX = -1, maxY = -1; // inclusive
    int width() const { return maxX - minX + 1; }
    int height() const { return maxY - minY + 1; }
    bool empty() const { return maxX < minX; }
};

inline InkBox inkBox(const platform::ImageCanvas& picture, double threshold = 0.02) {
    // The box starts inside out, so the first inked pixel sets all four edges.
    InkBox box{picture.pixelWidth(), picture.pixelHeight(), -1, -1};
    for (int y = 0; y < picture.pixelHeight(); ++y) {
        for (int x = 0; x < picture.pixelWidth(); ++x) {
            if (alphaAt(picture, x, y) > threshold) {
                box.minX = std::min(box.minX, x);
                box.minY = std::min(box.minY, y);
                box.maxX = std::max(box.maxX, x);
                box.maxY = std::max(box.maxY, y);
            }
        }
    }
    // Without ink the minima still hold the picture's size, and width() would be negative: -60 for
    // a picture 60 wide.
    if (box.maxX < 0) {
        return InkBox{};
    }
    return box;
}

} // namespace canvas_testing

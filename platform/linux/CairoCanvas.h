#pragma once

#include "platform/Canvas.h"
#include "platform/linux/ShadowMask.h"

#include <cairo.h>
#include <memory>
#include <optional>
#include <vector>

namespace platform::linux_impl {

class CairoResources;

// The canvas on a Cairo context (as GTK hands it to a draw handler, or on an image surface):
// `scale` is the target's pixels per point; a device scale already set on the target surface
// (GTK does on double-density displays) is taken into account, not applied twice. The
// resources hold fonts, laid-out text, rendered symbols, reduced images and blurred shadows
// across frames, so keep one per window and make a canvas per frame (null resources: a private
// set). The context is left in the state it was given in when the canvas goes.
class CairoCanvas final : public Canvas {
public:
    CairoCanvas(cairo_t* cr, double scale, std::shared_ptr<CairoResources> resources);
    ~CairoCanvas() override;
    CairoCanvas(const CairoCanvas&) = delete;
    CairoCanvas& operator=(const CairoCanvas&) = delete;

    // Drops every saved state, clip, transform and shadow: the canvas as it was made.
    void resetState();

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
    // The transform from user space to the target's pixels (Cairo's device space may be scaled,
    // as on a GTK window of a double-density display).
    cairo_matrix_t pixelMatrix() const;
    // Makes user space the target's pixels, for masks made pixel for pixel.
    void usePixels();
    void paintShadow(ShadowKey key, const std::optional<Rect>& shapeBounds, double alpha);

    // Clips as the canvas was asked for them, so one can be left out where it cannot matter.
    struct ClipEntry {
        std::optional<Path> path; // a path clip, else `rect`
        Rect rect;
        cairo_matrix_t ctm;               // Cairo's transform when the clip was made
        std::array<double, 6> toPixels{}; // and the transform to pixels (xx, yx, xy, yy, x0, y0)
        std::optional<PixelBox> interior; // pixels certainly inside a path clip
    };
    struct State {
        std::optional<Shadow> shadow;
        size_t clipCount = 0;
    };
    // Clipping to a curved path makes Cairo rasterise the path for every later operation. A
    // path clip whose solid interior holds the whole operation is left out while drawing it:
    // the same pixels, without that cost. True when it set that up (and saved the context,
    // which endBypass restores).
    bool beginBypass(const Rect& userBounds);
    void endBypass(bool bypassed);
    // True when nothing drawn within these bounds (user space) can show because they miss the
    // clip: a frame that repaints a small area skips laying out and drawing everything else.
    // A shadow reaches past its shape, so nothing is skipped while one is set.
    bool missesClip(const Rect& userBounds) const;
    void applyInitialClip();
    // Rebuilds Cairo's clip from the context's own and the canvas's clips, leaving out those
    // at the given indices. The caller saves the context first and restores it after.
    void reclipWithout(const std::vector<bool>& leftOut);
    // Whether a clip to this very path (under the current transform) is in force.
    bool clippedTo(const Path& path) const;
    // For a shadow clipped to its own path: hands the mask every clip (that path's and the
    // rectangles') when no other curve clips it and the context's own clip is known. True if
    // it did; the painter then leaves all of the canvas's clips out.
    bool carryClipsInMask(ShadowKey& key) const;

    cairo_t* cr_;
    double scale_;
    double surfaceScale_ = 1; // device scale of the target surface
    std::shared_ptr<CairoResources> resources_;
    // Shadow and clip depth of each saved state; the last entry is the current one.
    std::vector<State> states_;
    std::vector<ClipEntry> clips_;
    std::vector<bool> leftOut_; // which clips a bypass leaves out, kept to spare allocations
    // The clip the context came with (GTK's dirty region), which clear() and the bypass keep.
    std::vector<cairo_rectangle_t> initialClip_;
    cairo_matrix_t initialMatrix_{};
    bool initialClipKnown_ = false;
};

} // namespace platform::linux_impl

#pragma once

#include "platform/Font.h"
#include "platform/Image.h"
#include "platform/Path.h"
#include "platform/Size.h"
#include "platform/linux/CairoHandles.h"
#include "platform/linux/ShadowMask.h"

#include <cstddef>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace platform::linux_impl {

// A symbol glyph rendered once as a coverage mask at one device scale.
struct RenderedSymbol {
    SurfacePtr mask;  // A8, ink plus `margin` device pixels on every side
    Size size;        // the ink in points: the symbol's natural size
    double scale = 1; // device pixels per point of the mask
    int margin = 0;
};

// Everything the Cairo canvas keeps across frames: the font map and text faces, laid-out
// text, rendered symbols, reduced copies of large images and blurred shadow masks. One per
// window (or picture); main thread only.
class CairoResources {
public:
    CairoResources();
    CairoResources(const CairoResources&) = delete;
    CairoResources& operator=(const CairoResources&) = delete;
    ~CairoResources();

    // The family drawing the panel's text ("Inter" when installed) and whether the symbol font
    // is present.
    const std::string& textFamily() const { return textFamily_; }
    bool hasSymbolFont() const { return hasSymbolFont_; }

    // A single-line layout cut at the tail to `width` points (no limit when width < 0). The
    // layout belongs to the cache and stays valid until the next call.
    PangoLayout* layout(std::string_view text, const Font& font, TextAlignment alignment,
                        double width);
    double lineHeight(const Font& font);

    // The symbol at `size` points for a surface of `scale` device pixels per point; null for a
    // name the table or the font does not know.
    const RenderedSymbol* symbol(std::string_view name, double size, double scale);

    // A surface to draw `image` from when it lands on `width` × `height` device pixels: the
    // image itself, or a reduced copy of a much larger one (kept while the image lives and is
    // among the last few drawn). Null for an image without pixels.
    SurfacePtr imageSource(const ImageRef& image, double width, double height);

    // The solid interior of a clip path in pixels (see solidInteriorOf), kept for the last few
    // paths so a resting panel computes it once.
    PixelBox clipInterior(const Path& path, const std::array<double, 6>& toPixels);

    // Blurred shadow masks, newest first; a few are kept so a resting panel blurs nothing.
    const ShadowMask* findShadow(const ShadowKey& key);
    const ShadowMask& storeShadow(ShadowKey key, ShadowMask mask);
    // Memory of a dropped mask for a new one of `bytes` (one that large if there is one);
    // empty when none is left.
    std::vector<std::uint8_t> takeShadowMemory(size_t bytes);

private:
    struct LayoutKey {
        std::string text;
        Font font;
        TextAlignment alignment = TextAlignment::left;
        double width = -1;
        friend bool operator==(const LayoutKey&, const LayoutKey&) = default;
    };
    struct LayoutKeyHash {
        std::size_t operator()(const LayoutKey& key) const;
    };
    using LayoutList = std::list<std::pair<LayoutKey, LayoutPtr>>;

    struct ImageLevel {
        std::weak_ptr<const Image> image;
        int shift = 0; // the copy is 2^shift times smaller than the image
        SurfacePtr surface;
    };

    struct ShadowEntry {
        ShadowKey key;
        ShadowMask mask;
    };

    const PangoFontDescription* description(const Font& font);
    std::optional<RenderedSymbol> renderSymbol(std::string_view name, double size, double scale);

    FontMapPtr fontMap_;
    PangoContextPtr context_;
    std::string textFamily_;
    bool hasSymbolFont_ = false;
    std::vector<std::pair<Font, FontDescriptionPtr>> descriptions_;
    AttrListPtr tabularDigits_;
    LayoutList layouts_;
    std::unordered_map<LayoutKey, LayoutList::iterator, LayoutKeyHash> layoutIndex_;
    std::map<std::tuple<std::string, double, double>, RenderedSymbol, std::less<>> symbols_;
    std::vector<ImageLevel> imageLevels_;
    std::vector<ShadowEntry> shadows_;
    std::vector<std::vector<std::uint8_t>> spareShadowMemory_;
    struct InteriorEntry {
        Path path;
        std::array<double, 6> toPixels{};
        PixelBox interior;
    };
    std::vector<InteriorEntry> interiors_;
};

} // namespace platform::linux_impl

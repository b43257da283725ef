/*
 * Builds and caches the costly inputs of drawing: text layouts, symbol masks, reduced images, clip
 * interiors and shadow masks. Callers ask by key; a miss in the first four builds the entry on the
 * spot, while shadows are looked up with findShadow and handed in through storeShadow. One font
 * map and one Pango context, set up in the constructor, serve both text and symbols. Each cache
 * has a fixed limit, so a returned pointer or reference is good only until a later call moves or
 * drops its entry.
 */
#include "platform/linux/CairoResources.h"

#include "platform/Symbols.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <pango/pangocairo.h>
#include <strings.h>

namespace platform::linux_impl {

namespace {

// Used both to test for the font and to select it for rendering, so the two cannot disagree.
constexpr const char* symbolFamily = "Material Icons";
// Material glyphs sit in a 24-unit box with padding; at 1.35 × the point size they come out as
// large as the system symbols they stand in for (a 30-point play glyph about 24 points tall).
constexpr double symbolEmPerPoint = 1.35;
// Digits written into a glyph (the 15-second skip): size per em and where their centre sits,
// as fractions of the glyph's ink, matching the digits the font draws into its own skips.
constexpr double badgeEmFraction = 0.3;
constexpr double badgeCenterX = 0.5;
// Measured from the top of the ink: on a glyph 24 points tall the digits centre 14.4 points down.
constexpr double badgeCenterY = 0.6;

constexpr std::size_t layoutCacheSize = 128;
constexpr std::size_t shadowCacheSize = 6;
// A moving panel drops two masks a frame (its shadow and its rim glow).
constexpr std::size_t spareShadowMemoryCount = 2;
// Entries count per name, size and scale together, and the whole cache is emptied when this is
// reached.
constexpr std::size_t symbolCacheSize = 256;
constexpr std::size_t interiorCacheSize = 4;
// Reduced copies of the pictures drawn last: the one on screen at the sizes an opening or closing
// panel passes through. Pictures that are only kept for later (the artwork memory) keep none.
constexpr std::size_t imageLevelCacheSize = 4;

// Compares names without regard to case and stops at the first match. Only the array is freed,
// because the families in it belong to the font map.
bool familyInstalled(PangoFontMap* map, const char* wanted) {
    PangoFontFamily** families = nullptr;
    int count = 0;
    pango_font_map_list_families(map, &families, &count);
    bool found = false;
    for (int i = 0; i < count && !found; ++i) {
        found = strcasecmp(pango_font_family_get_name(families[i]), wanted) == 0;
    }
    g_free(families);
    return found;
}

PangoWeight pangoWeight(FontWeight weight) {
    switch (weight) {
    case FontWeight::regular:
        return PANGO_WEIGHT_NORMAL;
    case FontWeight::medium:
        return PANGO_WEIGHT_MEDIUM;
    case FontWeight::semibold:
        return PANGO_WEIGHT_SEMIBOLD;
    case FontWeight::bold:
        return PANGO_WEIGHT_BOLD;
    }
    return PANGO_WEIGHT_NORMAL;
}

PangoAlignment pangoAlignment(TextAlignment alignment) {
    switch (alignment) {
    case TextAlignment::left:
        return PANGO_ALIGN_LEFT;
    case TextAlignment::center:
        return PANGO_ALIGN_CENTER;
    case TextAlignment::right:
        return PANGO_ALIGN_RIGHT;
    }
    return PANGO_ALIGN_LEFT;
}

// GLib returns the byte count and writes no terminator, so the string is built from that length:
// U+E037 becomes the three bytes EE 80 B7.
std::string utf8(char32_t codepoint) {
    gchar buffer[8] = {};
    const gint length = g_unichar_to_utf8(static_cast<gunichar>(codepoint), buffer);
    return std::string(buffer, static_cast<size_t>(length));
}

// Pango counts 1024 units to the point here, so 1536 units are 1.5 points.
double points(int pangoUnits) {
    return static_cast<double>(pangoUnits) / PANGO_SCALE;
}

// Mixes each value into the running seed, so the order of the calls matters as well as the values.
template <typename T> void combine(std::size_t& seed, const T& value) {
    seed ^= std::hash<T>{}(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

} // namespace

CairoResources::CairoResources()
    : fontMap_(pango_cairo_font_map_new()), context_(pango_font_map_create_context(fontMap_.get())),
      tabularDigits_(pango_attr_list_new()) {
    // Unhinted metrics keep text the same width in points at every device scale, so a layout
    // made once serves 1× and 2× alike.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    // The context keeps its own copy of the options, which is why they can be destroyed right
    // after. This must come before any layout is made from the context.
    pango_cairo_context_set_font_options(context_.get(), options);
    cairo_font_options_destroy(options);

    textFamily_ = familyInstalled(fontMap_.get(), "Inter") ? "Inter" : "sans-serif";
    hasSymbolFont_ = familyInstalled(fontMap_.get(), symbolFamily);
    // The list takes ownership of the attribute, which covers the whole text by default. Layouts
    // for fonts with monospaced digits share this one list.
    pango_attr_list_insert(tabularDigits_.get(), pango_attr_font_features_new("tnum 1"));
}

CairoResources::~CairoResources() = default;

// Equal keys must hash alike, so only fields that take part in the key's equality may be mixed in.
// A negative width has already been turned into -1 by layout().
std::size_t CairoResources::LayoutKeyHash::operator()(const LayoutKey& key) const {
    std::size_t seed = std::hash<std::string>{}(key.text);
    combine(seed, key.font.size);
    combine(seed, static_cast<int>(key.font.weight));
    combine(seed, key.font.monospacedDigits);
    combine(seed, static_cast<int>(key.alignment));
    combine(seed, key.width);
    return seed;
}

// Searches linearly and never evicts. The returned pointer survives growth of the vector, since
// only the owning handles move, not the descriptions. Digit spacing is not set here: it is an
// attribute of the layout.
const PangoFontDescription* CairoResources::description(const Font& font) {
    for (const auto& [known, description] : descriptions_) {
        if (known == font) {
            return description.get();
        }
    }
    FontDescriptionPtr description(pango_font_description_new());
    pango_font_description_set_family(description.get(), textFamily_.c_str());
    pango_font_description_set_weight(description.get(), pangoWeight(font.weight));
    // An absolute size bypasses the font resolution, so a 13-point font is 13312 units whatever
    // the context's dots per inch.
    pango_font_description_set_absolute_size(description.get(), font.size * PANGO_SCALE);
    descriptions_.emplace_back(font, std::move(description));
    return descriptions_.back().second.get();
}

PangoLayout* CairoResources::layout(std::string_view text, const Font& font,
                                    TextAlignment alignment, double width) {
    // All negative widths mean no limit and are stored as -1, so they share one entry.
    LayoutKey key{std::string(text), font, alignment, width < 0 ? -1 : width};
    if (auto found = layoutIndex_.find(key); found != layoutIndex_.end()) {
        // Splicing moves the node to the front without invalidating iterators, so the index needs
        // no update.
        layouts_.splice(layouts_.begin(), layouts_, found->second);
        return found->second->second.get();
    }
    LayoutPtr layout(pango_layout_new(context_.get()));
    PangoLayout* raw = layout.get();
    pango_layout_set_font_description(raw, description(font));
    // One paragraph on one line: line breaks show as glyphs instead of starting new lines.
    pango_layout_set_single_paragraph_mode(raw, TRUE);
    if (font.monospacedDigits) {
        pango_layout_set_attributes(raw, tabularDigits_.get());
    }
    // Without a width there is no edge to cut or align against, so the alignment then affects only
    // the cache key.
    if (key.width >= 0) {
        pango_layout_set_width(raw, static_cast<int>(std::lround(key.width * PANGO_SCALE)));
        pango_layout_set_ellipsize(raw, PANGO_ELLIPSIZE_END);
        pango_layout_set_alignment(raw, pangoAlignment(alignment));
    }
    // The byte length is passed because a string_view need not end in a null character.
    pango_layout_set_text(raw, text.data(), static_cast<int>(text.size()));

    layouts_.emplace_front(std::move(key), std::move(layout));
    layoutIndex_.emplace(layouts_.front().first, layouts_.begin());
    if (layouts_.size() > layoutCacheSize) {
        // The index entry goes first, as its key is read from the list node about to be destroyed.
        // The layout just made is at the front, so it is not the one dropped.
        layoutIndex_.erase(layouts_.back().first);
        layouts_.pop_back();
    }
    return raw;
}

// An empty layout still has the logical height of one line. This goes through layout(), so it
// counts as a next call for a layout pointer the caller holds.
double CairoResources::lineHeight(const Font& font) {
    PangoRectangle logical;
    pango_layout_get_extents(layout("", font, TextAlignment::left, -1), nullptr, &logical);
    return points(logical.height);
}

// The negated comparisons also turn away NaN, which would break the ordering of the map. Failures
// are not remembered, so an unknown name is looked up again on each call. A returned pointer stays
// good as other symbols are added, until the cache is cleared.
const RenderedSymbol* CairoResources::symbol(std::string_view name, double size, double scale) {
    if (!hasSymbolFont_ || !(size > 0) || !(scale > 0)) {
        return nullptr;
    }
    auto key = std::make_tuple(std::string(name), size, scale);
    if (auto found = symbols_.find(key); found != symbols_.end()) {
        return &found->second;
    }
    std::optional<RenderedSymbol> rendered = renderSymbol(name, size, scale);
    if (!rendered) {
        return nullptr;
    }
    if (symbols_.size() >= symbolCacheSize) {
        symbols_.clear(); // only reached if sizes keep changing; the panel uses a handful
    }
    return &symbols_.emplace(std::move(key), std::move(*rendered)).first->second;
}

// Measures the glyph's ink, then draws it into an A8 mask just large enough for that ink and its
// margin. Ink of 24 by 24 points at scale 2 gives a mask of 50 by 50 pixels: 48 for the ink and 1
// on each side.
std::optional<RenderedSymbol> CairoResources::renderSymbol(std::string_view name, double size,
                                                           double scale) {
    const std::optional<SymbolGlyph> glyph = Symbols::glyph(name);
    if (!glyph) {
        return std::nullopt;
    }
    const double em = size * symbolEmPerPoint;
    LayoutPtr layout(pango_layout_new(context_.get()));
    FontDescriptionPtr description(pango_font_description_from_string(symbolFamily));
    pango_font_description_set_absolute_size(description.get(), em * PANGO_SCALE);
    pango_layout_set_font_description(layout.get(), description.get());
    const std::string text = utf8(glyph->codepoint);
    pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
    PangoRectangle ink;
    pango_layout_get_extents(layout.get(), &ink, nullptr);
    if (pango_layout_get_unknown_glyphs_count(layout.get()) > 0 || ink.width <= 0 ||
        ink.height <= 0) {
        return std::nullopt; // the installed font lacks this glyph: draw nothing, not a box
    }

    RenderedSymbol symbol;
    symbol.size = {points(ink.width), points(ink.height)};
    symbol.scale = scale;
    symbol.margin = 1;
    const int width = static_cast<int>(std::ceil(symbol.size.width * scale)) + 2 * symbol.margin;
    const int height = static_cast<int>(std::ceil(symbol.size.height * scale)) + 2 * symbol.margin;
    symbol.mask.reset(cairo_image_surface_create(CAIRO_FORMAT_A8, width, height));
    CairoPtr cr(cairo_create(symbol.mask.get()));
    // The margin is applied before the scale, so it stays in pixels; the last translation is in
    // points and brings the ink's corner to the origin.
    cairo_translate(cr.get(), symbol.margin, symbol.margin);
    cairo_scale(cr.get(), scale, scale);
    cairo_translate(cr.get(), -points(ink.x), -points(ink.y));
    pango_cairo_show_layout(cr.get(), layout.get());

    if (!glyph->badge.empty()) {
        // The digits come from the text cache in the text family, not the symbol font. An em of
        // 40.5 points gives digits of 12.15 points.
        PangoLayout* digits =
            this->layout(glyph->badge, Font{em * badgeEmFraction, FontWeight::bold, true},
                         TextAlignment::left, -1);
        PangoRectangle digitsInk;
        pango_layout_get_extents(digits, &digitsInk, nullptr);
        const double cx = points(ink.x) + badgeCenterX * points(ink.width);
        const double cy = points(ink.y) + badgeCenterY * points(ink.height);
        // The layout is placed by its origin, so its ink offset and half its ink size are
        // subtracted to centre the visible digits. The centre includes the glyph's own ink offset,
        // which the translation above removes again.
        cairo_move_to(cr.get(), cx - points(digitsInk.x) - points(digitsInk.width) / 2,
                      cy - points(digitsInk.y) - points(digitsInk.height) / 2);
        pango_cairo_show_layout(cr.get(), digits);
    }
    cairo_surface_flush(symbol.mask.get());
    // Cairo errors stick to the context, so this one check covers the surface creation and all the
    // drawing before it.
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) {
        return std::nullopt;
    }
    return symbol;
}

// With no reduction the result borrows the image's pixels, so the caller must keep the image alive
// while using it. A reduced copy has pixels of its own. The size check matters because Cairo is
// given the raw buffer and trusts the stated dimensions.
SurfacePtr CairoResources::imageSource(const ImageRef& image, double width, double height) {
    if (!image || image->width <= 0 || image->height <= 0 ||
        image->pixels.size() <
            static_cast<size_t>(image->width) * static_cast<size_t>(image->height)) {
        return nullptr;
    }
    std::erase_if(imageLevels_, [](const ImageLevel& level) { return level.image.expired(); });

    // Reduce by halves while the copy still has at least the pixels it will land on, so the
    // final resampling is never more than a halving (cheap, and sharp).
    int shift = 0;
    // Both sides must stay large enough: 3000 by 3000 landing on 500 by 500 passes 1500 and 750
    // but not 375, so shift is 2. The tests against zero end the loop when the target size is zero
    // or less.
    while ((image->width >> (shift + 1)) >= width && (image->height >> (shift + 1)) >= height &&
           (image->width >> (shift + 1)) > 0 && (image->height >> (shift + 1)) > 0) {
        ++shift;
    }
    // The pixels are only read: Cairo wraps them without copying.
    auto* data = reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(image->pixels.data()));
    SurfacePtr original(cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, image->width,
                                                            image->height, image->width * 4));
    if (shift == 0) {
        return original;
    }
    for (auto level = imageLevels_.begin(); level != imageLevels_.end(); ++level) {
        // Matches the image object itself, not its contents.
        if (level->shift == shift && level->image.lock() == image) {
            std::rotate(level, level + 1, imageLevels_.end()); // now the most recently drawn
            // The extra reference lets the caller's surface outlive the cache entry. This list
            // keeps its newest entry last, unlike the shadows and interiors.
            return SurfacePtr(cairo_surface_reference(imageLevels_.back().surface.get()));
        }
    }
    const int reducedWidth = std::max(1, image->width >> shift);
    const int reducedHeight = std::max(1, image->height >> shift);
    SurfacePtr reduced(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, reducedWidth, reducedHeight));
    CairoPtr cr(cairo_create(reduced.get()));
    // The exact ratio is used because shifting truncates: a width of 1001 becomes 500, and
    // 500/1001 still fits the whole picture in.
    cairo_scale(cr.get(), static_cast<double>(reducedWidth) / image->width,
                static_cast<double>(reducedHeight) / image->height);
    cairo_set_source_surface(cr.get(), original.get(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr.get()), CAIRO_FILTER_GOOD);
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr.get());
    cr.reset();
    cairo_surface_flush(reduced.get());
    if (imageLevels_.size() >= imageLevelCacheSize)
        imageLevels_.erase(imageLevels_.begin());
    imageLevels_.push_back({image, shift, SurfacePtr(cairo_surface_reference(reduced.get()))});
    return reduced;
}

// The transform is part of the key since the result is in pixels; both must match exactly. A hit
// moves to the front, so the back entry is the one least recently used.
PixelBox CairoResources::clipInterior(const Path& path, const std::array<double, 6>& toPixels) {
    for (auto it = interiors_.begin(); it != interiors_.end(); ++it) {
        if (it->toPixels == toPixels && it->path == path) {
            std::rotate(interiors_.begin(), it, it + 1);
            return interiors_.front().interior;
        }
    }
    if (interiors_.size() >= interiorCacheSize) {
        interiors_.pop_back();
    }
    interiors_.insert(interiors_.begin(), {path, toPixels, solidInteriorOf(path, toPixels)});
    return interiors_.front().interior;
}

// The pointer refers to a slot in the vector, so the next findShadow or storeShadow may put
// another mask there.
const ShadowMask* CairoResources::findShadow(const ShadowKey& key) {
    for (auto it = shadows_.begin(); it != shadows_.end(); ++it) {
        if (it->key == key) {
            std::rotate(shadows_.begin(), it, it + 1);
            return &shadows_.front().mask;
        }
    }
    return nullptr;
}

// Does not look for an equal key, so findShadow has to be asked first. The entry used longest ago
// makes room, and its pixel buffer may be kept for takeShadowMemory.
const ShadowMask& CairoResources::storeShadow(ShadowKey key, ShadowMask mask) {
    if (shadows_.size() >= shadowCacheSize) {
        ShadowMask& dropped = shadows_.back().mask;
        // Only memory nothing else draws from any more is handed on.
        if (!dropped.mask || cairo_surface_get_reference_count(dropped.mask.get()) == 1) {
            // The surface is released before its memory moves on, so none is left over a buffer
            // that will be written again.
            dropped.mask.reset();
            if (spareShadowMemory_.size() >= spareShadowMemoryCount) {
                spareShadowMemory_.erase(spareShadowMemory_.begin());
            }
            spareShadowMemory_.push_back(std::move(dropped.pixels));
        }
        shadows_.pop_back();
    }
    shadows_.insert(shadows_.begin(), ShadowEntry{std::move(key), std::move(mask)});
    return shadows_.front().mask;
}

// Picks the first buffer with enough capacity, else the oldest: with 4000 and 9000 bytes spare, a
// request for 6000 gets the second and one for 10000 gets the first. The vector keeps its former
// size and contents, so the caller must resize it and overwrite or clear old bytes.
std::vector<std::uint8_t> CairoResources::takeShadowMemory(size_t bytes) {
    if (spareShadowMemory_.empty()) {
        return {};
    }
    auto chosen = std::find_if(spareShadowMemory_.begin(), spareShadowMemory_.end(),
                               [bytes](const auto& memory) { return memory.capacity() >= bytes; });
    if (chosen == spareShadowMemory_.end()) {
        chosen = spareShadowMemory_.begin();
    }
    // Moved out before the erase, which destroys the slot.
    std::vector<std::uint8_t> memory = std::move(*chosen);
    spareShadowMemory_.erase(chosen);
    return memory;
}

} // namespace platform::linux_impl

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Fontconfig keeps a few blocks from parsing its configuration that it never frees; every
// program that draws text would otherwise fail its leak check on them.
extern "C" const char* __lsan_default_suppressions() {
    // The leak checker finds this function by its exact name and ignores leaks whose call stack
    // passes through the named library.
    return "leak:libfontconfig.so\n";
}
#endif
#endif
